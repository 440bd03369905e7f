/*
 * Checks the calls that ProcessingService sends to the host over its channel: their order, method
 * names and arguments, and that a host which is missing or answers with an error causes no
 * exception in the caller.
 */
#include "core/app/processing_service.h"

#include "host_channel_fixture.h"
#include "support/sync_wait.h"

#include <QVariantMap>

using namespace orvane;
using namespace orvane::test;

namespace {
// Adds nothing to the base fixture; the separate type gives these tests their own suite name.
class ProcessingServiceCalls : public HostChannelTest
{
};
} // namespace

TEST_F(ProcessingServiceCalls, SendsStartStopAndKeepScreenOn)
{
    answerWith(orvane::ProcessingService::channelName(), {});
    syncWait(orvane::ProcessingService::start());
    syncWait(orvane::ProcessingService::keepScreenOn(true));
    syncWait(orvane::ProcessingService::stop());

    ASSERT_EQ(calls.size(), 3);
    EXPECT_EQ(calls[0].method, QStringLiteral("start"));
    // The whole map is compared, so an extra or missing key fails as well as a changed text.
    EXPECT_EQ(calls[0].arguments, QVariant(QVariantMap{
                                      {QStringLiteral("title"), QStringLiteral("Creating your note\u2026")},
                                      {QStringLiteral("body"),
                                       QStringLiteral("Transcribing and organizing on-device.")},
                                  }));
    EXPECT_EQ(calls[1].method, QStringLiteral("keepScreenOn"));
    EXPECT_EQ(calls[1].arguments, QVariant(QVariantMap{{QStringLiteral("on"), true}}));
    EXPECT_EQ(calls[2].method, QStringLiteral("stop"));
    EXPECT_TRUE(calls[2].arguments.isNull());
}

TEST_F(ProcessingServiceCalls, FailuresNeverReachTheCaller)
{
    // The order matters: the first case needs a channel with no answer set up yet, and the last
    // one takes the messenger away for the rest of the test.
    for (HostFailure failure : {HostFailure::NoHandler, HostFailure::ErrorAnswer, HostFailure::NoMessenger}) {
        SCOPED_TRACE(describe(failure));
        if (failure == HostFailure::NoMessenger)
            AppMessenger::set(nullptr);
        if (failure == HostFailure::ErrorAnswer)
            failWith(orvane::ProcessingService::channelName());
        EXPECT_NO_THROW(syncWait(orvane::ProcessingService::start()));
        EXPECT_NO_THROW(syncWait(orvane::ProcessingService::keepScreenOn(false)));
        EXPECT_NO_THROW(syncWait(orvane::ProcessingService::stop()));
    }
}
