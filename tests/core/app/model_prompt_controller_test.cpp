/*
 * Checks the flag that says whether the model prompt was already shown, once over in-memory stores
 * and once over a store that fails to open. Both tests replace the preference store inside a
 * ProviderContainer and compare the state from read() with the asynchronous answer of
 * wasPrompted(). The two can differ, since an unreadable store changes the answer but not the
 * state.
 */
#include "core/app/model_prompt_controller.h"

#include "core/app/preferences_provider.h"
#include "platform/prefs/in_memory_preferences.h"

#include "support/sync_wait.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace orvane;
using namespace Qt::Literals::StringLiterals;
using orvane::test::syncWait;

namespace {

QCoro::Task<std::shared_ptr<Preferences>> failToOpen(Ref &)
{
    throw std::runtime_error("the preference file is locked");
    // Never reached, but co_return makes the function a coroutine, so the exception is kept in the
    // task and appears where it is awaited, not at the call.
    co_return std::shared_ptr<Preferences>();
}

} // namespace

TEST(ModelServicePromptShown, FollowsTheStoredFlagAndStoresTheShownPrompt)
{
    auto preferences = std::make_shared<InMemoryPreferences>(QVariantMap{{u"models_download_prompted"_s, true}});
    ProviderContainer prompted({preferencesProvider.overrideWithValue(preferences)});
    // The first read builds the provider; the event loop then lets the stored flag reach the
    // state.
    static_cast<void>(prompted.read(modelPromptShownProvider));
    QCoreApplication::processEvents();
    EXPECT_TRUE(prompted.read(modelPromptShownProvider));
    EXPECT_TRUE(syncWait(prompted.notifier(modelPromptShownProvider).wasPrompted()));

    auto empty = std::make_shared<InMemoryPreferences>();
    ProviderContainer fresh({preferencesProvider.overrideWithValue(empty)});
    EXPECT_FALSE(fresh.read(modelPromptShownProvider));
    EXPECT_FALSE(syncWait(fresh.notifier(modelPromptShownProvider).wasPrompted()));
    syncWait(fresh.notifier(modelPromptShownProvider).markShown());
    EXPECT_TRUE(fresh.read(modelPromptShownProvider));
    EXPECT_EQ(empty->getBool(u"models_download_prompted"_s), true);
}

TEST(ModelServicePromptShown, AStoreThatCannotBeReadCountsAsPromptedWithoutChangingTheState)
{
    ProviderContainer container({preferencesProvider.overrideWith(failToOpen)});
    QCoreApplication::processEvents();
    EXPECT_FALSE(container.read(modelPromptShownProvider));
    EXPECT_TRUE(syncWait(container.notifier(modelPromptShownProvider).wasPrompted()));
    EXPECT_FALSE(container.read(modelPromptShownProvider));

    syncWait(container.notifier(modelPromptShownProvider).markShown());
    EXPECT_TRUE(container.read(modelPromptShownProvider)) << "shown in this run even if the store forgets it";
}
