/*
 * Drives the recording flag of the taskbar service through a test host channel and looks at the
 * calls that arrive there. A host that cannot answer must not surface as an exception in the
 * caller.
 */
#include "core/app/taskbar_service.h"

#include "host_channel_fixture.h"
#include "support/sync_wait.h"

#include <QVariantMap>

using namespace orvane;
using namespace orvane::test;

namespace {
class TaskbarBadge : public HostChannelTest
{
};
} // namespace

TEST_F(TaskbarBadge, SetRecordingSendsTheFlagAndWaitsForTheHost)
{
    answerWith(orvane::TaskbarService::channelName(), {});
    syncWait(orvane::TaskbarService::setRecording(true));
    syncWait(orvane::TaskbarService::setRecording(false));
    ASSERT_EQ(calls.size(), 2);
    EXPECT_EQ(calls[0].method, QStringLiteral("setRecording"));
    EXPECT_EQ(calls[0].arguments, QVariant(QVariantMap{{QStringLiteral("on"), true}}));
    EXPECT_EQ(calls[1].arguments, QVariant(QVariantMap{{QStringLiteral("on"), false}}));
}

TEST_F(TaskbarBadge, AHostThatCannotDrawTheBadgeIsNoError)
{
    // The order matters: the first pass relies on no answer having been registered, and neither
    // the failing answer nor the cleared messenger is undone between passes.
    for (HostFailure failure : {HostFailure::NoHandler, HostFailure::ErrorAnswer, HostFailure::NoMessenger}) {
        SCOPED_TRACE(describe(failure));
        if (failure == HostFailure::NoMessenger)
            AppMessenger::set(nullptr);
        if (failure == HostFailure::ErrorAnswer)
            failWith(orvane::TaskbarService::channelName());
        EXPECT_NO_THROW(syncWait(orvane::TaskbarService::setRecording(true)));
    }
}
