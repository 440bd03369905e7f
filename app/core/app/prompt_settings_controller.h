#pragma once

// The prompts in force. Building gives the built-in prompts at once and reads the stored ones;
// it builds again when the language model in effect changes. A saved prompt is trimmed, and one
// that is empty or equal to the built-in text removes its key, so only real customisations are
// stored (and synced).

#include "core/app/prompt_settings.h"
#include "platform/state/provider_container.h"

#include <QCoroTask>
#include <QString>

#include <memory>
#include <set>

namespace orvane {

class PromptSettingsController : public Notifier<PromptSettings>,
                                 public std::enable_shared_from_this<PromptSettingsController>
{
public:
    PromptSettingsController() = default;

    /// The built-in prompts; starts reading the stored ones.
    PromptSettings build(Ref &ref) override;

    /// Reads the three keys (an absent one gives the built-in prompt) and publishes them together.
    /// A store that cannot be opened leaves the state as it is.
    QCoro::Task<void> _load();

    /// The built-in prompt of `kind`, offered when the user resets a prompt.
    static QString defaultFor(PromptKind kind);

    /// Saves the prompt of `kind`: trimmed; empty or equal to the built-in prompt restores the
    /// built-in one and removes the key, else the trimmed text is stored. Publishes before it
    /// writes; a failed write is ignored.
    QCoro::Task<void> set(PromptKind kind, QString text);

    /// Whether the prompt of `kind` in force differs from the built-in one.
    bool isCustom(PromptKind kind) const;

private:
    /// Kinds saved since the running load started: the load must not undo them.
    std::set<PromptKind> m_savedDuringLoad;
};

/// The prompts in force and their controller.
inline const auto promptSettingsProvider = NotifierProvider<PromptSettingsController>(
    QStringLiteral("promptSettings"), [] { return std::make_shared<PromptSettingsController>(); });

} // namespace orvane
