#pragma once

// The persisted capture and processing settings as one immutable value, with the enumerations
// they store by value name.

#include "core/data/notes/note_style.h"
#include "core/pipeline/llm_catalog.h"
#include "platform/text/enum_names.h"

#include <QString>

#include <optional>

namespace orvane {

/// The speech-model sizes; by position base, small and large-v3-turbo.
enum class AsrModel { base, small, largeTurbo };
/// Where the language model runs.
enum class GemmaBackend { cpu, gpu };
/// Where speech recognition runs.
enum class AsrBackend { cpu, gpu };
/// What the cloud transcription favours.
enum class CloudAsrMode { speed, accuracy };
/// How strongly the cloud service rewrites prose.
enum class CloudProseStrength { low, moderate, high };
/// Which kind of microphone is preferred.
enum class MicPreference { phone, bluetooth, wired, usb };

template<>
struct EnumNames<AsrModel> {
    static constexpr std::array entries{
        EnumEntry<AsrModel>{AsrModel::base, u"base"},
        EnumEntry<AsrModel>{AsrModel::small, u"small"},
        EnumEntry<AsrModel>{AsrModel::largeTurbo, u"largeTurbo"},
    };
};
template<>
struct EnumNames<GemmaBackend> {
    static constexpr std::array entries{
        EnumEntry<GemmaBackend>{GemmaBackend::cpu, u"cpu"},
        EnumEntry<GemmaBackend>{GemmaBackend::gpu, u"gpu"},
    };
};
template<>
struct EnumNames<AsrBackend> {
    static constexpr std::array entries{
        EnumEntry<AsrBackend>{AsrBackend::cpu, u"cpu"},
        EnumEntry<AsrBackend>{AsrBackend::gpu, u"gpu"},
    };
};
template<>
struct EnumNames<CloudAsrMode> {
    static constexpr std::array entries{
        EnumEntry<CloudAsrMode>{CloudAsrMode::speed, u"speed"},
        EnumEntry<CloudAsrMode>{CloudAsrMode::accuracy, u"accuracy"},
    };
};
template<>
struct EnumNames<CloudProseStrength> {
    static constexpr std::array entries{
        EnumEntry<CloudProseStrength>{CloudProseStrength::low, u"low"},
        EnumEntry<CloudProseStrength>{CloudProseStrength::moderate, u"moderate"},
        EnumEntry<CloudProseStrength>{CloudProseStrength::high, u"high"},
    };
};
template<>
struct EnumNames<MicPreference> {
    static constexpr std::array entries{
        EnumEntry<MicPreference>{MicPreference::phone, u"phone"},
        EnumEntry<MicPreference>{MicPreference::bluetooth, u"bluetooth"},
        EnumEntry<MicPreference>{MicPreference::wired, u"wired"},
        EnumEntry<MicPreference>{MicPreference::usb, u"usb"},
    };
};

/// Limits of the segment length and of the recording length, in seconds.
inline constexpr int kSegmentSecondsMin = 20;
inline constexpr int kSegmentSecondsMax = 45;
inline constexpr int kSegmentSecondsDefault = 20;
inline constexpr int kMaxRecordingSecondsMin = 1800;
inline constexpr int kMaxRecordingSecondsMax = 21600;
inline constexpr int kMaxRecordingSecondsDefault = 7200;

/// The capture settings. A default-built value holds the values in force before the stored
/// ones have been read.
struct CaptureSettings {
    AsrModel asrModel = AsrModel::base;
    /// `cpu` until the stored values are read, `gpu` afterwards when nothing is stored.
    GemmaBackend gemmaBackend = GemmaBackend::cpu;
    AsrBackend asrBackend = AsrBackend::cpu;
    /// Vulkan device index chosen for speech recognition.
    std::optional<int> asrGpuDevice;
    /// The segmenter's target length, 20 to 45.
    int segmentSeconds = kSegmentSecondsDefault;
    /// The automatic stop, 1800 to 21600.
    int maxRecordingSeconds = kMaxRecordingSecondsDefault;
    NoteStyle defaultStyle = NoteStyle::outline;
    bool streamingPreview = true;
    bool keepSourceAudio = true;
    bool cloudProcessingEnabled = false;
    CloudAsrMode cloudAsrMode = CloudAsrMode::speed;
    bool detectSpeakers = false;
    CloudProseStrength cloudProseStrength = CloudProseStrength::moderate;
    bool generateSummaries = true;
    bool keepScreenOnWhileProcessing = false;
    bool audioBackupOverCellular = false;
    MicPreference micPreference = MicPreference::phone;
    std::optional<QString> micDeviceId;
    std::optional<QString> micDeviceLabel;
    /// None means `e2b` in effect.
    std::optional<LlmModel> selectedLlm;

    bool operator==(const CaptureSettings &) const = default;
};

} // namespace orvane
