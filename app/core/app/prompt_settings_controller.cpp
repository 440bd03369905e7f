#include "core/app/prompt_settings_controller.h"

#include "core/app/preferences_provider.h"
#include "core/pipeline/model_providers.h"
#include "platform/text/trim.h"

#include <utility>

namespace orvane {

namespace {
constexpr PromptKind kKinds[] = {PromptKind::outline, PromptKind::prose, PromptKind::summary};
} // namespace

PromptSettings PromptSettingsController::build(Ref &ref)
{
    // A different language model starts over from the built-in prompts and reads the store again.
    static_cast<void>(ref.watch(effectiveLlmProvider));
    m_savedDuringLoad.clear();
    auto loading = _load();
    return defaultPromptSettings();
}

QCoro::Task<void> PromptSettingsController::_load()
{
    const auto self = shared_from_this();
    std::shared_ptr<Preferences> preferences;
    try {
        auto opening = ref().readFuture(preferencesProvider);
        preferences = co_await opening;
    } catch (const std::exception &) {
        co_return;
    }
    if (!mounted())
        co_return;
    // The store may already be open, so this can run inside build, where there is no state yet
    // to read; no prompt can have been saved by then.
    PromptSettings loaded = m_savedDuringLoad.empty() ? PromptSettings() : state();
    for (const PromptKind kind : kKinds) {
        if (m_savedDuringLoad.contains(kind))
            continue;
        loaded = loaded.with(kind, preferences->getString(promptKey(kind)).value_or(defaultPrompt(kind)));
    }
    m_savedDuringLoad.clear();
    setState(std::move(loaded));
}

QString PromptSettingsController::defaultFor(PromptKind kind)
{
    return defaultPrompt(kind);
}

QCoro::Task<void> PromptSettingsController::set(PromptKind kind, QString text)
{
    const auto self = shared_from_this();
    const QString trimmed = trimWs(text);
    const QString builtIn = defaultPrompt(kind);
    const bool restore = trimmed.isEmpty() || trimmed == builtIn;
    m_savedDuringLoad.insert(kind);
    setState(state().with(kind, restore ? builtIn : trimmed));

    std::shared_ptr<Preferences> preferences;
    try {
        auto opening = ref().readFuture(preferencesProvider);
        preferences = co_await opening;
    } catch (const std::exception &) {
        // The prompt is in force for this run; the store just does not keep it.
        co_return;
    }
    if (restore)
        preferences->remove(promptKey(kind));
    else
        preferences->setString(promptKey(kind), trimmed);
}

bool PromptSettingsController::isCustom(PromptKind kind) const
{
    return state().of(kind) != defaultPrompt(kind);
}

} // namespace orvane
