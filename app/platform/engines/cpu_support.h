#pragma once

// The processor check that stands before every on-device engine. The engines are built for one
// x86-64 level (AVX2, FMA and F16C); on a processor without them an engine library would stop the
// process with an illegal instruction as soon as it ran, so no engine library is opened there.

#include <QString>

#include <functional>

namespace orvane {

/// The processor features the engines are built for.
struct CpuFeatures {
    bool avx2 = false;
    bool fma = false;
    bool f16c = false;

    /// Whether the engines can run.
    bool runsEngines() const { return avx2 && fma && f16c; }
};

/// Reads the processor's features.
using CpuProbe = std::function<CpuFeatures()>;

/// What the engines answer on a processor that cannot run them.
inline constexpr char16_t kCpuLacksAvx2Message[] =
    u"This computer's processor lacks AVX2, which on-device transcription needs.";

/// The features of the processor this process runs on.
CpuFeatures probeCpu();

/// The probe in use: probeCpu unless a test has replaced it.
CpuFeatures engineCpuFeatures();

/// Replaces the processor probe while it lives; for tests only.
class CpuProbeOverride
{
public:
    explicit CpuProbeOverride(CpuProbe probe);
    ~CpuProbeOverride();
    CpuProbeOverride(const CpuProbeOverride &) = delete;
    CpuProbeOverride &operator=(const CpuProbeOverride &) = delete;

private:
    CpuProbe m_previous;
};

} // namespace orvane
