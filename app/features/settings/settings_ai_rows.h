#pragma once

// What the AI settings page shows for one set of observed values, as plain data: which rows are
// there, which segment each control marks, whether it takes taps, and every subtitle. The page's
// view model (SettingsAiModel) recomputes it on each change; keeping the rules here lets a test
// walk them as a table.
//
//   const SettingsAiRows rows = settingsAiRows({.settings = settings, .gpusLoading = true});
//   rows.asrBackendEnabled       // false: no GPU listed yet
//   rows.gpuVerifying            // true: the "Verifying system capabilities…" line

#include "core/app/asr_gpu_service.h"
#include "core/app/capture_settings.h"
#include "core/app/model_download_controller.h"
#include "core/pipeline/llm_catalog.h"
#include "core/sync/pro_types.h"

#include <QList>
#include <QString>

#include <optional>

namespace orvane {

/// The values the page follows.
struct SettingsAiInputs {
    CaptureSettings settings;
    /// Whether the speech model of the current size is present; none while not yet known.
    std::optional<bool> transcriptModelPresent;
    /// Whether the language model in effect is present; none while not yet known.
    std::optional<bool> languageModelPresent;
    ModelDownloadState download;
    LlmModel effectiveLlm = LlmModel::e2b;
    /// The GPUs for speech recognition; empty while they are still being listed.
    QList<AsrGpu> gpus;
    bool gpusLoading = false;
    bool restartPending = false;
};

/// The speech-model row of the on-device section.
enum class TranscriptModelRow {
    /// Not yet known, or the download banner takes its place.
    none,
    /// "Transcription": present, a tap removes it.
    installed,
    /// "Download transcription model".
    download,
};

struct SettingsAiRows {
    int cloudIndex = 0;
    /// The cloud rows (transcription mode, speakers, prose strength, usage) are shown.
    bool cloudRows = false;
    int cloudAsrModeIndex = 0;
    bool cloudAsrModeEnabled = true;
    QString cloudAsrModeSubtitle;
    int detectSpeakersIndex = 0;
    int proseStrengthIndex = 1;
    QString proseStrengthSubtitle;

    TranscriptModelRow transcriptRow = TranscriptModelRow::none;
    int asrModelIndex = 0;
    QString asrModelSubtitle;
    int asrBackendIndex = 0;
    /// The control takes taps only with a GPU listed.
    bool asrBackendEnabled = false;
    QString asrBackendSubtitle;
    /// The spinner line while the GPUs are being listed.
    bool gpuVerifying = false;
    /// The "GPU selection" row.
    bool gpuRow = false;
    QString gpuRowSubtitle;
    /// The restart notice under the GPU selection row.
    bool restartNotice = false;

    /// The on-device shaping section (language model and its processing).
    bool shapingSection = true;
    QString languageModelSubtitle;
    int gemmaBackendIndex = 0;
    bool gemmaBackendEnabled = true;
    QString gemmaBackendSubtitle;

    bool operator==(const SettingsAiRows &) const = default;
};

/// The page's rows for `inputs`.
SettingsAiRows settingsAiRows(const SettingsAiInputs &inputs);

/// The name shown for the chosen GPU: the listed GPU of that index, or "Automatic (best GPU)"
/// when none is chosen or it is not listed any more.
QString gpuSelectionText(const QList<AsrGpu> &gpus, std::optional<int> device);

/// The usage figure at the end of the "Cloud usage" line: "2.5 / 10 hrs", or "—" without figures
/// (none, or a limit under one second).
QString cloudUsageText(const std::optional<ProUsage> &usage);
/// How far the usage bar is filled, 0 to 1; 0 without figures.
double cloudUsageFraction(const std::optional<ProUsage> &usage);

} // namespace orvane
