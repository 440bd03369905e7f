#pragma once

// The question before one model is downloaded: a dialog with the caller's title and text and the
// buttons "Not now" and "Download". Every place that offers to fetch a single model asks with it
// (the live-transcript switch, the speech-model choice, the language-model picker).
//
//   auto asking = showAsrModelDownloadPrompt(container, u"The live transcript runs on-device…"_s,
//                                            u"Download the transcription model?"_s);
//   if (co_await asking == true)
//       container.notifier(modelDownloadControllerProvider).downloadTranscriptModels();

#include "platform/state/provider_container.h"

#include <QCoroTask>
#include <QString>

#include <optional>

namespace orvane {

/// True for "Download", false for "Not now", none when the dialog was closed by a tap outside it
/// or Escape. Callers act on true only.
QCoro::Task<std::optional<bool>> showAsrModelDownloadPrompt(ProviderContainer &container, QString body, QString title);

} // namespace orvane
