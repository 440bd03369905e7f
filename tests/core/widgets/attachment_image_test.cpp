/*
 * Exercises how attachment bytes reach an image view: from the store on this device first,
 * otherwise through the replaceable hook behind attachmentFetcher(). Tests put a coroutine lambda
 * into that hook, which notes each request in `fetched` and can hold its answer back on a
 * Completion so that requests overlap. The final test takes the same route from QML, where
 * NoteImages.url() turns a note's reference into an image source. Folder roots are redirected for
 * each test, and both the roots and the hook are put back afterwards.
 */
#include "core/widgets/attachment_image.h"
#include "core/widgets/note_image_providers.h"

#include "core/app/app_folders.h"
#include "core/data/attachments/attachment_fetcher.h"
#include "core/data/attachments/attachment_store.h"
#include "core/data/attachments/attachment_types.h"
#include "platform/async/completion.h"
#include "support/qt_printers.h"
#include "support/started_task.h"
#include "support/sync_wait.h"
#include "support/temp_dir_fixture.h"
#include "support/test_images.h"
#include "support/ui/qml_harness.h"

#include <QQmlComponent>
#include <QQuickItem>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace orvane;
using namespace orvane::test;
using namespace Qt::Literals::StringLiterals;

namespace {

// An id of 32 characters is accepted by the store and the fetch calls, unlike the path-like id
// tried below, which is refused.
const QString kId = QString(32, u'b');

class AttachmentImageTest : public TempDirTest
{
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        AppFolders::setRootsForTesting(path(u"data"_s), path(u"support"_s), path(u"tmp"_s));
    }
    void TearDown() override
    {
        // The installed lambda captures `this`, so the hook has to be emptied before the fixture
        // dies; a later call would append to a destroyed `fetched`.
        attachmentFetcher() = {};
        AppFolders::resetRootsForTesting();
    }

    /// Installs a fetcher that counts its calls and answers `bytes` once `release` completes.
    void installFetcher(std::optional<QByteArray> bytes, std::shared_ptr<Completion> release = nullptr)
    {
        // Without a `release`, an already completed one is made, so immediate and held answers run
        // through the same wait.
        if (!release) {
            release = std::make_shared<Completion>();
            release->complete();
        }
        // `bytes` is read from the closure after the wait, so the closure has to outlive any
        // suspended call.
        attachmentFetcher() = [this, bytes, release](QString id, QString ext)
            -> QCoro::Task<std::optional<QByteArray>> {
            // Noted before the wait, so a test can see that a fetch has begun while its answer is
            // still held back.
            fetched.append(id + u'.' + ext);
            auto waiting = Completion::wait(release);
            co_await waiting;
            co_return bytes;
        };
    }

    QStringList fetched;
};

} // namespace

TEST_F(AttachmentImageTest, AFileOnThisDeviceIsUsedWithoutTheFetcher)
{
    // Stored and fetched bytes differ on purpose: the result alone shows which source won.
    syncWait(AttachmentStore::write(kId, u"png"_s, "stored"));
    installFetcher(QByteArray("from backup"));
    EXPECT_EQ(syncWait(AttachmentImage::fetchBytes(kId, u"png"_s)), QByteArray("stored"));
    EXPECT_TRUE(fetched.isEmpty());
}

TEST_F(AttachmentImageTest, AMissingFileComesFromTheFetcherElseIsUnavailable)
{
    installFetcher(QByteArray("from backup"));
    EXPECT_EQ(syncWait(AttachmentImage::fetchBytes(kId, u"jpg"_s)), QByteArray("from backup"));
    EXPECT_EQ(fetched, QStringList{kId + u".jpg"_s});

    // A fetcher that answers nullopt and an empty hook must look alike to the caller: the same
    // exception, with the bare id and no extension as its message.
    for (const bool withFetcher : {true, false}) {
        SCOPED_TRACE(withFetcher ? "the fetcher has nothing" : "no fetcher");
        if (withFetcher)
            installFetcher(std::nullopt);
        else
            attachmentFetcher() = {};
        try {
            syncWait(AttachmentImage::fetchBytes(kId, u"jpg"_s));
            ADD_FAILURE() << "the image was found";
        } catch (const AttachmentUnavailableException &e) {
            EXPECT_EQ(e.message(), kId);
            EXPECT_EQ(e.toString(), u"AttachmentUnavailableException: "_s + kId);
        }
    }
    // The hook is empty by now, yet the exception is a different type: a malformed id is refused,
    // not reported as unavailable.
    EXPECT_THROW(syncWait(AttachmentImage::fetchBytes(u"../../etc/passwd"_s, u"png"_s)), InvalidAttachmentException);
}

TEST_F(AttachmentImageTest, TwoViewsOfOneAttachmentShareOneFetch)
{
    auto release = std::make_shared<Completion>();
    installFetcher(QByteArray("shared bytes"), release);
    // All three requests overlap while `release` is pending. The two for png join one fetch and
    // jpg starts its own, so `fetched` stops at 2, not 3.
    StartedTask<QByteArray> first(AttachmentImage::fetchShared(kId, u"png"_s));
    StartedTask<QByteArray> second(AttachmentImage::fetchShared(kId, u"png"_s));
    StartedTask<QByteArray> other(AttachmentImage::fetchShared(kId, u"jpg"_s));
    ASSERT_TRUE(QTest::qWaitFor([&] { return fetched.size() == 2; }, 5000));
    release->complete();
    ASSERT_TRUE(first.waitDone() && second.waitDone() && other.waitDone());
    EXPECT_EQ(first.value(), QByteArray("shared bytes"));
    EXPECT_EQ(second.value(), QByteArray("shared bytes"));
    // The two fetches may start in either order, so sorting puts ".jpg" before ".png" for the
    // comparison.
    fetched.sort();
    EXPECT_EQ(fetched, QStringList({kId + u".jpg"_s, kId + u".png"_s})) << "one fetch per id and extension";

    // Once it has ended, a new view fetches again (a fetcher installed since may now succeed).
    syncWait(AttachmentImage::fetchShared(kId, u"png"_s));
    EXPECT_EQ(fetched.size(), 3);
}

TEST_F(AttachmentImageTest, ImagesInViewsLoadThroughTheProvider)
{
    const QImage picture = noiseImage(QSize(24, 16));
    // Only this picture is stored and no fetcher is installed, so the `missing` id has no source
    // and must end in an error.
    syncWait(AttachmentStore::write(kId, u"png"_s, encodeImage(picture, "png")));
    const QString missing = QString(32, u'c');

    QmlHarness ui;
    QQmlComponent component(&ui.engine());
    component.setData(R"(
        import QtQuick
        import Orvane
        Item {
            property string present
            property string missing
            Image { objectName: "present"; source: NoteImages.url(parent.present) }
            Image { objectName: "twice"; source: NoteImages.url(parent.present); sourceSize.width: 12 }
            Image { objectName: "missing"; source: NoteImages.url(parent.missing) }
            Image { objectName: "local"; source: NoteImages.url("file:///etc/passwd") }
        })",
                      QUrl());
    std::unique_ptr<QObject> root(component.createWithInitialProperties(
        {{u"present"_s, u"attachments/"_s + kId + u".png"_s},
         {u"missing"_s, u"attachments/"_s + missing + u".png"_s}}));
    ASSERT_TRUE(root) << component.errorString().toStdString();
    const auto status = [&](const char *name) {
        return root->findChild<QQuickItem *>(QString::fromLatin1(name))->property("status").toInt();
    };
    // These are the numbers behind Image.Ready and Image.Error in QML, needed because the status
    // is read as a plain int.
    constexpr int ready = 1;
    constexpr int error = 3;
    // Loading is asynchronous, so all four final states are awaited together. "local" must fail
    // too: a file URL in a note is not opened as an image.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return status("present") == ready && status("twice") == ready && status("missing") == error &&
                     status("local") == error; },
        5000))
        << status("present") << status("twice") << status("missing") << status("local");
    const auto loadedSize = [&](const QString &name) {
        const QQuickItem *image = root->findChild<QQuickItem *>(name);
        return QSizeF(image->implicitWidth(), image->implicitHeight());
    };
    EXPECT_EQ(loadedSize(u"present"_s), QSizeF(24, 16)) << "full size";
    // Only the width was requested, so the height follows the picture's proportions: 16 * 12 / 24
    // = 8. "present" has the same source and must still keep its full size.
    EXPECT_EQ(loadedSize(u"twice"_s), QSizeF(12, 8)) << "as the view asked";
}
