// The desktop notifications of model downloads, against a notification service played by the
// test inside a private session bus, so that nothing reaches the desktop's own.

#include "core/pipeline/download_notifications.h"
#include "core/pipeline/model_download.h"
#include "core/pipeline/model_exceptions.h"
#include "model_store_server.h"
#include "support/fake_notification_server.h"
#include "support/rerun_in_child.h"
#include "support/sync_wait.h"
#include "support/temp_dir_fixture.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace orvane;
using namespace Qt::Literals::StringLiterals;
using orvane::test::FakeNotificationServer;

namespace {

// Tells the two runs of a test apart. The parent process finds the variable unset and starts the
// child with it set; the child finds it and does the real work.
const char kChildVariable[] = "ORVANE_DOWNLOAD_NOTIFICATIONS_CHILD";

// Each test body is entered twice. In the parent it only calls runInPrivateBus() and returns; in
// the child, on a bus of its own, it starts the notification server, downloads from the local
// store and compares what the server recorded. The server has to be started before the download,
// or the first notifications would find nobody to receive them.
class ReviewFixDownloadNotifications : public test::TempDirTest
{
protected:
    static bool isChild() { return qEnvironmentVariableIsSet(kChildVariable); }
    static void runInPrivateBus()
    {
        QTemporaryDir scratch;
        // A fatal failure only leaves this function, but its callers return straight after it
        // anyway.
        ASSERT_TRUE(scratch.isValid());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(kChildVariable), u"1"_s);
        // No service files: nothing on the private bus starts by activation.
        env.insert(u"XDG_DATA_DIRS"_s, scratch.path());
        // D-Bus looks for session services in the user's data folder as well as in the system
        // ones, so both variables have to point at the empty folder.
        env.insert(u"XDG_DATA_HOME"_s, scratch.path());
        test::rerunInChild(env, test::ChildBus::privateSession);
    }

    void SetUp() override
    {
        TempDirTest::SetUp();
        DownloadNotifications::configure(DownloadNotifications::orvane());
    }
    // The configuration is static and would otherwise outlast the fixture.
    void TearDown() override { DownloadNotifications::configure({}); }

    QString url(const QString &file) const { return m_store.baseUrl() + u"/models/"_s + file; }
    void serve(const QString &file, int size)
    {
        // Sending the body in four delayed pieces gives the progress time to show between the
        // start and the end.
        m_store.set(u"/models/"_s + file, {.body = QByteArray(size, 'm'), .pieces = 4, .pieceDelayMs = 20});
    }
    // The notifications are sent without waiting: the last one arrives after the download ended.
    bool waitForNotify(int count) { return test::waitUntil([&] { return m_server.shown.size() >= count; }); }
    // Like the notifications, a close request may reach the server after the download has
    // returned, so it has to be waited for.
    bool waitForClose() { return test::waitUntil([&] { return !m_server.closed.isEmpty(); }); }

    test::ModelStoreServer m_store;
    FakeNotificationServer m_server;
};

} // namespace

TEST_F(ReviewFixDownloadNotifications, ADownloadShowsItsProgressThenModelsReady)
{
    if (!isChild())
        return runInPrivateBus();
    ASSERT_TRUE(m_server.start());
    serve(u"gemma.litertlm"_s, 400000);

    // No progress callback is passed: the notifications do not depend on the caller asking for
    // progress.
    test::syncWait(streamDownload(path(u"gemma.litertlm"_s), {}, url(u"gemma.litertlm"_s)));

    // Waits for the final summary and not for a number of notifications, since how many progress
    // steps are shown depends on timing.
    ASSERT_TRUE(test::waitUntil([&] {
        return !m_server.shown.isEmpty() && m_server.shown.constLast().summary == u"Models ready"_s;
    }));
    const auto &shown = m_server.shown;
    ASSERT_GE(shown.size(), 2);
    int lastPercent = -1;
    // Stops one short of the end, as the last entry is the completion message checked below.
    for (qsizetype i = 0; i + 1 < shown.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(shown[i].summary, u"Downloading AI models"_s);
        EXPECT_TRUE(shown[i].body.startsWith(u"gemma.litertlm  \u00B7  "_s)) << shown[i].body.toStdString();
        const int percent = shown[i].hints.value(u"value"_s).toInt();
        EXPECT_EQ(shown[i].body, u"gemma.litertlm  \u00B7  %1%"_s.arg(percent));
        // Strictly greater: a percentage that has not changed must not be sent again.
        EXPECT_GT(percent, lastPercent);
        lastPercent = percent;
        // An id of 0 asks the server for a new notification, which gets id 1 here; the later ones
        // name that id and so replace it.
        EXPECT_EQ(shown[i].replacesId, i == 0 ? 0u : 1u) << "one notification, updated in place";
        EXPECT_TRUE(shown[i].actions.isEmpty()) << "tapping does not open the file";
        EXPECT_EQ(shown[i].appName, u"Orvane"_s);
    }
    EXPECT_EQ(shown.constLast().body, u"Orvane can now transcribe on-device."_s);
    EXPECT_EQ(shown.constLast().replacesId, 1u);
    // The completion message took over the progress notification by its id, so nothing had to be
    // closed.
    EXPECT_TRUE(m_server.closed.isEmpty());
}

TEST_F(ReviewFixDownloadNotifications, TheSpeechModelGroupHasNoCompletionButShowsFailures)
{
    if (!isChild())
        return runInPrivateBus();
    ASSERT_TRUE(m_server.start());
    const QString group = QString::fromUtf16(kWhisperDownloadGroup);
    serve(u"ggml-base.bin"_s, 200000);

    // The group is the last argument, and it is what suppresses the completion message for this
    // download.
    test::syncWait(streamDownload(path(u"ggml-base.bin"_s), {}, url(u"ggml-base.bin"_s), {}, nullptr, group));
    ASSERT_TRUE(waitForClose());
    EXPECT_EQ(m_server.closed, QList<uint>{1u}) << "the running notification goes with the download";
    for (const auto &notification : m_server.shown)
        EXPECT_EQ(notification.summary, u"Downloading AI models"_s);

    // Forgets the first download, so that the wait below counts only what the failing one sends.
    m_server.shown.clear();
    // This file was not put into the store, so the request for it fails.
    EXPECT_THROW(test::syncWait(streamDownload(path(u"ggml-small.bin"_s), {}, url(u"ggml-small.bin"_s), {}, nullptr,
                                               group)),
                 ModelStoreException);
    ASSERT_TRUE(waitForNotify(1));
    EXPECT_EQ(m_server.shown.constLast().summary, u"Download interrupted"_s);
    EXPECT_EQ(m_server.shown.constLast().body, u"Reopen Orvane to resume."_s);
}

TEST_F(ReviewFixDownloadNotifications, ACancelledDownloadLeavesNoNotification)
{
    if (!isChild())
        return runInPrivateBus();
    ASSERT_TRUE(m_server.start());
    // The 60000 bytes go out in 6 pieces of 10000, and the store stops before piece 1 until it is
    // released. The download is therefore certain to be unfinished when the callback cancels it.
    m_store.set(u"/models/a.bin"_s, {.body = QByteArray(60000, 'm'), .pieces = 6, .holdBeforePiece = 1});
    DownloadCancelToken token;
    const auto cancelAtFirstChunk = [&](double) {
        // Cancelling comes before the release, so that no further piece can arrive while the token
        // is still unset.
        token.cancel();
        m_store.release(u"/models/a.bin"_s);
    };
    EXPECT_THROW(test::syncWait(streamDownload(path(u"a.bin"_s), cancelAtFirstChunk, url(u"a.bin"_s), token)),
                 DownloadCancelledException);
    ASSERT_TRUE(waitForClose());
    EXPECT_EQ(m_server.closed, QList<uint>{1u});
    // Cancelling is the user's choice and not an error: the progress notification is withdrawn and
    // no "Download interrupted" takes its place.
    for (const auto &notification : m_server.shown)
        EXPECT_EQ(notification.summary, u"Downloading AI models"_s) << "no failure notification";
}
