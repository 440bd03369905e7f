/*
 * Reports the processor features the engines depend on, read from the hardware unless a scoped
 * override has put another probe into the mutex-guarded slot.
 */
#include "platform/engines/cpu_support.h"

#include <mutex>
#include <utility>

namespace orvane {

namespace {
std::mutex &probeMutex()
{
    static std::mutex mutex;
    return mutex;
}

CpuProbe &probeOverride()
{
    static CpuProbe probe;
    return probe;
}
} // namespace

CpuFeatures probeCpu()
{
    // Off x86 the flags stay false, so runsEngines() refuses there.
    CpuFeatures features;
#if defined(__x86_64__) || defined(__i386__)
    __builtin_cpu_init();
    features.avx2 = __builtin_cpu_supports("avx2");
    features.fma = __builtin_cpu_supports("fma");
    features.f16c = __builtin_cpu_supports("f16c");
#endif
    return features;
}

CpuFeatures engineCpuFeatures()
{
    CpuProbe probe;
    {
        const std::lock_guard lock(probeMutex());
        probe = probeOverride();
    }
    // Runs after the lock is gone, so a probe may itself take the mutex without deadlock.
    return probe ? probe() : probeCpu();
}

CpuProbeOverride::CpuProbeOverride(CpuProbe probe)
{
    const std::lock_guard lock(probeMutex());
    // Nested overrides must end in reverse order, as each restores what it found.
    m_previous = std::exchange(probeOverride(), std::move(probe));
}

CpuProbeOverride::~CpuProbeOverride()
{
    const std::lock_guard lock(probeMutex());
    probeOverride() = std::move(m_previous);
}

} // namespace orvane
