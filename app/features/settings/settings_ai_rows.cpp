/*
 * Turns one snapshot of observed values into what the AI page displays, through free functions
 * that keep no state and write nothing back. settingsAiRows works through the cloud, speech and
 * shaping sections in turn and takes the GPU name from gpuSelectionText. The usage figures go
 * separately through cloudUsageText and cloudUsageFraction, which share one test for usable
 * figures. An index here is what a control marks, which can differ from the stored setting, so it
 * must not be saved as the user's choice.
 */
#include "features/settings/settings_ai_rows.h"

#include <algorithm>

namespace orvane {

namespace {

// The limit test also protects the division in cloudUsageFraction from a zero or negative divisor.
bool hasFigures(const std::optional<ProUsage> &usage)
{
    return usage && usage->limitSeconds >= 1;
}

// Hours with one decimal, or none when the seconds are whole hours.
QString hoursText(qint64 seconds)
{
    // The test is on exact seconds, not on the rounded result: 36000 gives "10" and 9000 gives
    // "2.5", but 35999 rounds to "10.0".
    if (seconds % 3600 == 0)
        return QString::number(seconds / 3600);
    return QString::number(double(seconds) / 3600.0, 'f', 1);
}

QString proseStrengthSubtitle(CloudProseStrength strength)
{
    switch (strength) {
    case CloudProseStrength::low:
        return QStringLiteral("How much a Prose note is edited. Low keeps your own wording and only fixes punctuation "
                              "and false starts.");
    case CloudProseStrength::moderate:
        return QStringLiteral(
            "How much a Prose note is edited. Moderate tidies each sentence while staying close to your wording.");
    case CloudProseStrength::high:
        return QStringLiteral("How much a Prose note is edited. High rewrites it as polished, more concise prose.");
    }
    // Reached only by a value outside the enumerators above; the subtitle is then empty.
    return {};
}

} // namespace

SettingsAiRows settingsAiRows(const SettingsAiInputs &inputs)
{
    const CaptureSettings &settings = inputs.settings;
    SettingsAiRows rows;

    rows.cloudIndex = settings.cloudProcessingEnabled ? 1 : 0;
    rows.cloudRows = settings.cloudProcessingEnabled;
    // Speaker detection only works with Speed, so the control shows Speed without changing the
    // stored mode, which comes back when detection is turned off.
    rows.cloudAsrModeEnabled = !settings.detectSpeakers;
    rows.cloudAsrModeIndex = !settings.detectSpeakers && settings.cloudAsrMode == CloudAsrMode::accuracy ? 1 : 0;
    rows.cloudAsrModeSubtitle = settings.detectSpeakers
        ? QStringLiteral("Must use Speed mode while speaker detection is on.")
        : QStringLiteral("Speed is best in most cases. Favoring Accuracy will transcribe proper nouns and jargon more "
                         "precisely but may be slightly slower.");
    rows.detectSpeakersIndex = settings.detectSpeakers ? 1 : 0;
    // The enumerator's number serves directly as the segment index, so reordering the enum would
    // mark the wrong segment. The same holds for asrModel below.
    rows.proseStrengthIndex = int(settings.cloudProseStrength);
    rows.proseStrengthSubtitle = proseStrengthSubtitle(settings.cloudProseStrength);

    // A running, failed or stopped download shows in the banner in place of the model row.
    const ModelDownloadStatus status = inputs.download.status;
    // A canceled download counts like an idle one, so the row returns. While presence is unknown
    // the row stays none, and neither "installed" nor "download" is claimed early.
    if ((status == ModelDownloadStatus::idle || status == ModelDownloadStatus::canceled)
        && inputs.transcriptModelPresent) {
        rows.transcriptRow = *inputs.transcriptModelPresent ? TranscriptModelRow::installed : TranscriptModelRow::download;
    }

    const bool gpuListed = !inputs.gpus.isEmpty();
    // An empty list has two meanings: still being listed, or finished with nothing found. Only the
    // second may say that no GPU exists.
    const bool gpuListedEmpty = !inputs.gpusLoading && !gpuListed;
    const bool asrOnGpu = gpuListed && settings.asrBackend == AsrBackend::gpu;
    rows.asrModelIndex = int(settings.asrModel);
    rows.asrModelSubtitle = settings.asrModel == AsrModel::largeTurbo && !asrOnGpu
        ? QStringLiteral("Large is the most accurate model, but very slow on the CPU. Turn on GPU usage below for "
                         "improved performance.")
        : QStringLiteral("Higher tiers are more accurate but can take longer and require an extra download.");
    rows.asrBackendEnabled = gpuListed;
    // With GPU stored, the control marks GPU but takes no taps while listing runs, then drops to
    // CPU if the list ends empty. The stored choice is untouched.
    rows.asrBackendIndex = settings.asrBackend == AsrBackend::gpu && !gpuListedEmpty ? 1 : 0;
    rows.asrBackendSubtitle = gpuListedEmpty
        ? QStringLiteral("No compatible GPU detected \u2014 transcription runs on the CPU.")
        : QStringLiteral("Transcribe on the GPU for significantly improved processing speed. Use CPU if you encounter "
                         "instability.");
    rows.gpuVerifying = inputs.gpusLoading;
    rows.gpuRow = asrOnGpu;
    rows.gpuRowSubtitle = gpuSelectionText(inputs.gpus, settings.asrGpuDevice);
    rows.restartNotice = asrOnGpu && inputs.restartPending;

    rows.shapingSection = !settings.cloudProcessingEnabled;
    const LlmSpec spec = llmSpec(inputs.effectiveLlm);
    rows.languageModelSubtitle = spec.label;
    if (inputs.languageModelPresent)
        rows.languageModelSubtitle +=
            *inputs.languageModelPresent ? QStringLiteral(" \u00b7 installed") : QStringLiteral(" \u00b7 not downloaded");
    // The larger Gemma model only runs on the CPU here.
    rows.gemmaBackendEnabled = inputs.effectiveLlm != LlmModel::e4b;
    // A stored GPU choice is only masked for e4b and shows again with another model.
    rows.gemmaBackendIndex = rows.gemmaBackendEnabled && settings.gemmaBackend == GemmaBackend::gpu ? 1 : 0;
    rows.gemmaBackendSubtitle = rows.gemmaBackendEnabled
        ? QStringLiteral("GPU can be faster but uses more battery and runs warmer.")
        : spec.label + QStringLiteral(" runs on the CPU only.");
    return rows;
}

QString gpuSelectionText(const QList<AsrGpu> &gpus, std::optional<int> device)
{
    if (device) {
        // The device is matched by its own index field, not by its position in the list.
        const auto chosen = std::find_if(gpus.cbegin(), gpus.cend(), [&](const AsrGpu &gpu) { return gpu.index == *device; });
        if (chosen != gpus.cend())
            return chosen->name;
    }
    return QStringLiteral("Automatic (best GPU)");
}

QString cloudUsageText(const std::optional<ProUsage> &usage)
{
    if (!hasFigures(usage))
        return QStringLiteral("\u2014");
    return hoursText(usage->usedSeconds) + QStringLiteral(" / ") + hoursText(usage->limitSeconds) + QStringLiteral(" hrs");
}

double cloudUsageFraction(const std::optional<ProUsage> &usage)
{
    if (!hasFigures(usage))
        return 0.0;
    // Use beyond the limit fills the bar and no more: 45000 of 36000 seconds is 1.25, shown as
    // 1.0.
    return std::clamp(double(usage->usedSeconds) / double(usage->limitSeconds), 0.0, 1.0);
}

} // namespace orvane
