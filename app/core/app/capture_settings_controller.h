#pragma once

// Holds the capture settings as one immutable value. Building it gives the initial values at
// once and starts reading the stored ones; each setter publishes the new value first and then
// writes its key. A setter that runs before the stored values have arrived wins: the stored
// values are then ignored for the rest of the run, so a choice made at start-up is never undone.

#include "core/app/capture_settings.h"
#include "platform/state/broadcast.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace orvane {

class Preferences;

/// Preference keys of the capture settings.
namespace CaptureSettingsKeys {
inline constexpr char16_t asrModel[] = u"capture_asr_model";
inline constexpr char16_t gemmaBackend[] = u"capture_gemma_backend";
inline constexpr char16_t asrBackend[] = u"capture_asr_backend";
inline constexpr char16_t asrGpuDevice[] = u"capture_asr_gpu_device";
inline constexpr char16_t segmentSeconds[] = u"capture_segment_seconds";
inline constexpr char16_t maxRecordingSeconds[] = u"capture_max_recording_seconds";
inline constexpr char16_t defaultStyle[] = u"capture_default_style";
inline constexpr char16_t streamingPreview[] = u"capture_streaming_preview";
inline constexpr char16_t keepSourceAudio[] = u"capture_keep_source_audio";
inline constexpr char16_t cloudProcessing[] = u"capture_cloud_processing";
inline constexpr char16_t cloudAsrMode[] = u"capture_cloud_asr_mode";
inline constexpr char16_t detectSpeakers[] = u"capture_detect_speakers";
inline constexpr char16_t cloudProseStrength[] = u"capture_cloud_prose_strength";
inline constexpr char16_t generateSummaries[] = u"capture_generate_summaries";
inline constexpr char16_t keepScreenOn[] = u"capture_keep_screen_on";
inline constexpr char16_t backupOverCellular[] = u"backup_over_cellular";
inline constexpr char16_t micPreference[] = u"capture_mic_preference";
inline constexpr char16_t micDeviceId[] = u"capture_mic_device_id";
inline constexpr char16_t micDeviceLabel[] = u"capture_mic_device_label";
inline constexpr char16_t llmModel[] = u"capture_llm_model";
} // namespace CaptureSettingsKeys

class CaptureSettingsController
{
public:
    /// Gives the preference store once it is open; it must outlive the controller.
    using PreferencesSource = std::function<QCoro::Task<Preferences *>()>;

    /// Starts with the initial values and reads the stored ones once `source` gives the store.
    explicit CaptureSettingsController(PreferencesSource source);
    /// Reads the stored values from a store that is already open.
    explicit CaptureSettingsController(Preferences &preferences);
    CaptureSettingsController(const CaptureSettingsController &) = delete;
    CaptureSettingsController &operator=(const CaptureSettingsController &) = delete;

    /// The current settings.
    const CaptureSettings &state() const { return m_state; }
    /// Calls `listener` with each new settings value.
    [[nodiscard]] Subscription listen(std::function<void(const CaptureSettings &)> listener);
    /// Whether a setter has run; the stored values are then no longer read.
    bool touched() const { return m_touched; }

    /// Sets the speech model size.
    void setAsrModel(AsrModel model);
    /// Sets the language-model backend.
    void setBackend(GemmaBackend backend);
    /// Sets the speech-recognition backend.
    void setAsrBackend(AsrBackend backend);
    /// Sets the Vulkan device for speech recognition; none removes the choice.
    void setAsrGpuDevice(std::optional<int> device);
    /// Sets the segment length, limited to 20..45 seconds.
    void setSegmentSeconds(int seconds);
    /// Sets the automatic stop, limited to 1800..21600 seconds.
    void setMaxRecordingSeconds(int seconds);
    /// Sets the style of new captures.
    void setDefaultStyle(NoteStyle style);
    /// Turns the live transcript on or off.
    void setStreamingPreview(bool enabled);
    /// Keeps or drops the recording with the note.
    void setKeepSourceAudio(bool keep);
    /// Turns cloud processing on or off.
    void setCloudProcessingEnabled(bool enabled);
    /// Sets what the cloud transcription favours.
    void setCloudAsrMode(CloudAsrMode mode);
    /// Turns speaker detection on or off.
    void setDetectSpeakers(bool enabled);
    /// Sets how strongly the cloud service rewrites prose.
    void setCloudProseStrength(CloudProseStrength strength);
    /// Turns summaries on or off.
    void setGenerateSummaries(bool enabled);
    /// Chooses a microphone by id and label; no id clears both.
    void setMicDevice(const std::optional<QString> &id, const std::optional<QString> &label);
    /// Chooses the language model; none means the default.
    void setSelectedLlm(std::optional<LlmModel> model);

    /// The first value of `E`, in declaration order, named `name`; else `absent`.
    template<typename E>
    static E _byName(const std::optional<QString> &name, E absent)
    {
        if (!name)
            return absent;
        return enumByName<E>(*name).value_or(absent);
    }
    /// The language model named `name`, or none.
    static std::optional<LlmModel> _byNameOrNull(const std::optional<QString> &name);

private:
    using Write = std::function<void(Preferences &)>;

    QCoro::Task<void> _load(PreferencesSource source);
    /// Reads every key; throws when a key holds a value of another type.
    static CaptureSettings readStored(const Preferences &preferences);
    void update(const std::function<void(CaptureSettings &)> &change, Write write);
    static void apply(Preferences &preferences, const Write &write);
    void write(const Write &write);

    /// The store once open. Shared with the load, so that writes made before the store opened
    /// still land when the controller is gone by then.
    struct Store {
        Preferences *preferences = nullptr;
        bool failed = false;
        /// Writes made before the store was open, applied in order when it opens.
        std::vector<Write> pending;
    };

    CaptureSettings m_state;
    bool m_touched = false;
    Broadcast<CaptureSettings> m_changes;
    std::shared_ptr<Store> m_store = std::make_shared<Store>();
    /// Lets a load that outlives the controller notice it is gone.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    QCoro::Task<void> m_load;
};

} // namespace orvane
