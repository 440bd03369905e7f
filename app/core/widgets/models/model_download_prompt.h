#pragma once

// The first-run offer to fetch every on-device model, and the question before a running
// language-model download is stopped. Both ask through `promptsProvider`, so tests answer them
// with FakePrompts.
//
//   runDetached(showModelDownloadPrompt(container));      // the library, once per installation
//   runDetached(confirmCancelModelDownload(container));   // the download banner's close icon

#include "platform/state/provider_container.h"

#include <QCoroTask>
#include <QString>

namespace orvane {

/// The first-run dialog's text for a download of `size` ("about 2.6 GB").
QString modelDownloadPromptText(const QString &size);

/// "Set up on-device AI", sized for the language model in effect when it opens. "Download"
/// starts the download of all models; "Not now" says where to find them later; closing the
/// dialog any other way starts nothing. Completes when the dialog has closed.
QCoro::Task<void> showModelDownloadPrompt(ProviderContainer &container);

/// "Stop the download?"; only a confirmation cancels the running language-model download.
QCoro::Task<void> confirmCancelModelDownload(ProviderContainer &container);

} // namespace orvane
