/*
 * Checks the state that the capture providers hand out: the controller's idle state, the in-pane
 * request, the screen-active flag and the leave hint. A test builds a ProviderContainer, acts
 * through a notifier and reads the result back from the provider, with the recorder or the
 * preferences replaced where they matter. The leave hint has two sources that must not be
 * confused: the provider state, which starts false in each container, and the stored flag, which
 * outlives the container.
 */
#include "features/capture/capture_providers.h"

#include "core/app/preferences_provider.h"
#include "platform/audio/recorder_provider.h"
#include "platform/prefs/in_memory_preferences.h"

#include "support/fake_recorder.h"
#include "support/sync_wait.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace orvane;
using namespace Qt::Literals::StringLiterals;
using orvane::test::FakeRecorder;
using orvane::test::syncWait;

namespace {

/// A store whose writes fail, as a full disk would make them.
class FailingWritesPreferences final : public InMemoryPreferences
{
protected:
    void put(const QString &, const QVariant &) override { throw std::runtime_error("disk full"); }
};

Override fakeRecorders()
{
    // The lambda builds a new FakeRecorder on each call, so recorders handed out by the factory
    // share no state.
    return recorderFactoryProvider.overrideWithValue(
        RecorderFactory([] { return std::static_pointer_cast<Recorder>(std::make_shared<FakeRecorder>()); }));
}

} // namespace

TEST(CaptureProviders, TheControllerStartsIdleAndIsTheSameForTheWholeRun)
{
    ProviderContainer container({fakeRecorders()});
    const CaptureState idle = container.read(captureControllerProvider);
    EXPECT_EQ(idle, CaptureState());
    EXPECT_FALSE(idle.isActive());
    EXPECT_FALSE(idle.activeNoteId.has_value());

    auto &controller = container.notifier(captureControllerProvider);
    EXPECT_FALSE(controller.isRecording());
    EXPECT_FALSE(controller.isProcessing());
    EXPECT_FALSE(controller.ownsNote());
    EXPECT_FALSE(controller.usesCloud());
    EXPECT_FALSE(controller.retranscribing());
    EXPECT_EQ(controller.levels().count(), 0);
    // Comparing addresses shows that the container hands out one controller object; an equal but
    // separate copy would not pass.
    EXPECT_EQ(&container.notifier(captureControllerProvider), &controller);

    controller.setStyle(NoteStyle::prose);
    EXPECT_EQ(container.read(captureControllerProvider).style, NoteStyle::prose);
}

TEST(CaptureProviders, TheInPaneRequestChangesOnlyThroughItsThreeOperations)
{
    ProviderContainer container;
    auto &pane = container.notifier(captureInPaneProvider);
    EXPECT_EQ(container.read(captureInPaneProvider), std::nullopt);

    pane.clear();
    EXPECT_EQ(container.read(captureInPaneProvider), std::nullopt) << "clearing nothing leaves nothing";

    const NewNoteTarget first{.notebookId = u"nb1"_s, .folderId = u"f1"_s};
    const NewNoteTarget second{.notebookId = u"nb2"_s, .sourcePath = u"/tmp/talk.mp3"_s, .forceLocal = true};
    pane.start(first);
    // The first field tells a reopen (true) from a new start (false), and a start carries its
    // target.
    EXPECT_EQ(container.read(captureInPaneProvider), (CaptureInPaneRequest{false, first}));
    pane.start(second);
    EXPECT_EQ(container.read(captureInPaneProvider), (CaptureInPaneRequest{false, second})) << "the target is replaced";

    pane.reopen();
    EXPECT_EQ(container.read(captureInPaneProvider), (CaptureInPaneRequest{true, std::nullopt})) << "reopen drops it";

    pane.clear();
    EXPECT_EQ(container.read(captureInPaneProvider), std::nullopt);
}

TEST(CaptureProviders, ANewNoteTargetDefaultsToRecordingHistoryAndNothingElse)
{
    const NewNoteTarget target;
    EXPECT_FALSE(target.notebookId || target.folderId || target.sourcePath || target.importNoteId
                 || target.regenerateNoteId || target.style);
    EXPECT_FALSE(target.forceLocal);
    EXPECT_FALSE(target.summaryOnly);
    EXPECT_TRUE(target.recordHistory);
    EXPECT_FALSE(target.isVideo);
}

TEST(CaptureProviders, TheScreenActiveFlagStartsFalseAndFollowsTheScreen)
{
    ProviderContainer container;
    EXPECT_FALSE(container.read(captureScreenActiveProvider));
    container.notifier(captureScreenActiveProvider).setState(true);
    EXPECT_TRUE(container.read(captureScreenActiveProvider));
    container.notifier(captureScreenActiveProvider).setState(false);
    EXPECT_FALSE(container.read(captureScreenActiveProvider));
}

TEST(CaptureProviders, TheLeaveHintIsRememberedAcrossRuns)
{
    // The store is created outside the inner block, so it outlives the first container and is the
    // one thing the two runs share.
    const auto store = std::make_shared<InMemoryPreferences>();
    {
        ProviderContainer run({preferencesProvider.overrideWithValue(std::shared_ptr<Preferences>(store))});
        auto &hint = run.notifier(leaveHintProvider);
        EXPECT_FALSE(run.read(leaveHintProvider));
        EXPECT_FALSE(syncWait(hint.wasShown()));
        EXPECT_FALSE(run.read(leaveHintProvider)) << "asking does not change the state";
        syncWait(hint.markShown());
        EXPECT_TRUE(run.read(leaveHintProvider));
        // The stored value is an optional: comparing it with true also fails when nothing was
        // written.
        EXPECT_EQ(store->getBool(u"capture_leave_hint_seen"_s), true);
    }
    ProviderContainer nextRun({preferencesProvider.overrideWithValue(std::shared_ptr<Preferences>(store))});
    EXPECT_FALSE(nextRun.read(leaveHintProvider)) << "every run starts false";
    EXPECT_TRUE(syncWait(nextRun.notifier(leaveHintProvider).wasShown()));
}

TEST(CaptureProviders, AnUnreadableStoreCountsAsShownAndAFailedWriteIsIgnored)
{
    // The co_return after the throw is not reached, but it makes the lambda a coroutine. Without
    // it the exception would leave the call itself instead of arriving through the awaited task.
    ProviderContainer unreadable({preferencesProvider.overrideWith(
        [](Ref &) -> QCoro::Task<std::shared_ptr<Preferences>> {
            throw std::runtime_error("no support folder");
            co_return std::shared_ptr<Preferences>();
        })});
    // A store that cannot be opened answers true, so the hint stays away rather than coming back
    // on each run.
    EXPECT_TRUE(syncWait(unreadable.notifier(leaveHintProvider).wasShown()));
    EXPECT_FALSE(unreadable.read(leaveHintProvider));
    EXPECT_NO_THROW(syncWait(unreadable.notifier(leaveHintProvider).markShown()));
    EXPECT_TRUE(unreadable.read(leaveHintProvider));

    const auto failing = std::make_shared<FailingWritesPreferences>();
    // Here the store opens and the write itself throws, a later point of failure than above. The
    // state still turns true, so the hint counts as shown for the rest of this run.
    ProviderContainer full({preferencesProvider.overrideWithValue(std::shared_ptr<Preferences>(failing))});
    EXPECT_NO_THROW(syncWait(full.notifier(leaveHintProvider).markShown()));
    EXPECT_TRUE(full.read(leaveHintProvider));
}
