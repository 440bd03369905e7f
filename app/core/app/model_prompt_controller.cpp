/*
 * Mirrors one stored flag into the state: it starts false, and a read begun by build fills it in
 * once the store has opened. wasPrompted and markShown raise m_changes just before they publish,
 * and the initial read publishes only if that count has not moved meanwhile.
 */
#include "core/app/model_prompt_controller.h"

#include "core/app/preferences_provider.h"

namespace orvane {

namespace {

QString promptedKey()
{
    return QString::fromUtf16(kModelsDownloadPromptedKey);
}

} // namespace

bool ModelPromptController::build(Ref &)
{
    // Not awaited: a QCoro task runs without being awaited, so build can return false at once.
    auto reading = _read();
    return false;
}

QCoro::Task<void> ModelPromptController::_read()
{
    const auto self = shared_from_this();
    const quint64 changesBefore = m_changes;
    std::shared_ptr<Preferences> preferences;
    try {
        auto opening = ref().readFuture(preferencesProvider);
        preferences = co_await opening;
    } catch (const std::exception &) {
        co_return;
    }
    // If markShown runs during the wait, m_changes goes from 0 to 1 while changesBefore stays 0,
    // so a stored false cannot replace the published true.
    if (m_changes == changesBefore)
        setState(preferences->getBool(promptedKey()).value_or(false));
}

QCoro::Task<bool> ModelPromptController::wasPrompted()
{
    const auto self = shared_from_this();
    std::shared_ptr<Preferences> preferences;
    try {
        auto opening = ref().readFuture(preferencesProvider);
        preferences = co_await opening;
    } catch (const std::exception &) {
        co_return true;
    }
    const bool prompted = preferences->getBool(promptedKey()).value_or(false);
    ++m_changes;
    setState(prompted);
    co_return prompted;
}

QCoro::Task<void> ModelPromptController::markShown()
{
    const auto self = shared_from_this();
    ++m_changes;
    setState(true);
    try {
        auto opening = ref().readFuture(preferencesProvider);
        const auto preferences = co_await opening;
        preferences->setBool(promptedKey(), true);
    } catch (const std::exception &) {
        // The flag holds for this run; the next run may ask once more.
    }
}

} // namespace orvane
