#pragma once

// Whether the one-time first-run prompt to download the on-device models has been shown, kept in
// the preference key "models_download_prompted" (absent means not yet).

#include "platform/state/provider_container.h"

#include <QCoroTask>

#include <memory>

namespace orvane {

/// The preference key of the flag.
inline constexpr char16_t kModelsDownloadPromptedKey[] = u"models_download_prompted";

class ModelPromptController : public Notifier<bool>, public std::enable_shared_from_this<ModelPromptController>
{
public:
    ModelPromptController() = default;

    /// False until the stored flag has been read (and when it cannot be read).
    bool build(Ref &ref) override;

    /// Reads the stored flag and publishes it. True when the store cannot be opened, so that the
    /// prompt is not shown again on a store that cannot remember it; the state then stays.
    QCoro::Task<bool> wasPrompted();

    /// Publishes true, then stores it; a failed write is ignored.
    QCoro::Task<void> markShown();

private:
    QCoro::Task<void> _read();

    /// Counts the changes made by wasPrompted and markShown: a read started before one of them
    /// must not overwrite it.
    quint64 m_changes = 0;
};

/// The first-run download prompt flag.
inline const auto modelPromptShownProvider = NotifierProvider<ModelPromptController>(
    QStringLiteral("modelPromptShown"), [] { return std::make_shared<ModelPromptController>(); });

} // namespace orvane
