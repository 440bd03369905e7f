/*
 * Checks how images at web addresses are downloaded, kept in a cache folder and handed to QML. The
 * fixture moves the app's folders into a temporary directory and runs a local HTTP server, whose
 * routes are set up with answer() before a fetch asks for them. Tests then compare the bytes or
 * the exception with the requests the server saw and the files left in the folder. syncWait runs a
 * fetch to its end, while StartedTask lets a test act during one. The naming and address tests
 * need neither server nor folder.
 */
#include "core/widgets/cached_remote_image.h"
#include "core/widgets/image_load_response.h"
#include "core/widgets/note_image_providers.h"

#include "core/app/app_folders.h"
#include "support/qt_printers.h"
#include "support/immutable_file.h"
#include "support/raw_http_server.h"
#include "support/started_task.h"
#include "support/sync_wait.h"
#include "support/temp_dir_fixture.h"
#include "support/test_images.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace orvane;
using namespace orvane::test;
using namespace Qt::Literals::StringLiterals;

namespace {

constexpr qint64 kMiB = 1024 * 1024;

// GoogleTest builds a new fixture for each test, so the server's list of requests starts empty
// every time.
class RemoteImageTest : public TempDirTest
{
protected:
    void SetUp() override
    {
        // The base goes first, because path() gives places inside its temporary folder.
        TempDirTest::SetUp();
        AppFolders::setRootsForTesting(path(u"data"_s), path(u"support"_s), path(u"tmp"_s));
    }
    void TearDown() override { AppFolders::resetRootsForTesting(); }

    QString address(const QString &route) const { return server.origin() + route; }
    // Uses the same naming function as the cache, so these tests hold whatever the hash is; the
    // names themselves are pinned in NameIsTheSignedHexHashPaddedTo16.
    QString cacheFile(const QString &url) const { return imageCacheDir() + u'/' + CachedRemoteImage::fileNameFor(url); }
    // Hidden files are listed too, so leftovers under a dot name would show. Sorting by name gives
    // the comparisons a fixed order, and a folder that does not exist gives an empty list.
    QStringList cacheFiles() const
    {
        return QDir(imageCacheDir()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    }
    /// The failure of fetching `url`, or nothing when it succeeded.
    std::optional<NetworkImageLoadException> failureOf(const QString &url)
    {
        CachedRemoteImage image(url);
        try {
            syncWait(image.fetchBytes());
        } catch (const NetworkImageLoadException &e) {
            // Only this type is turned into a result; an unrelated exception leaves the helper and
            // fails the test.
            return e;
        }
        return std::nullopt;
    }
    // A file of `size` bytes (sparse, so cheap) modified `ageSeconds` ago.
    static void place(const QString &path, qint64 size, qint64 ageSeconds)
    {
        // The parent folder must exist, as QFile does not create it. A failed ASSERT here returns
        // from place() alone, and the calling test goes on.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.resize(size));
        // Set after the resize, which would itself renew the modification time. A larger age means
        // an older file.
        ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-ageSeconds),
                                     QFileDevice::FileModificationTime));
    }
    static qint64 folderSize(const QString &folder)
    {
        // Adds up the files' lengths, not the disk blocks in use, so sparse files count in full.
        qint64 total = 0;
        for (const QFileInfo &file : QDir(folder).entryInfoList(QDir::Files | QDir::Hidden))
            total += file.size();
        return total;
    }

    RawHttpServer server;
};

} // namespace

// The 64-bit hash is printed as a signed number, hence the minus when its top bit is set. A short
// value is filled with zeros: "aa" gives 089c4307b54596b7, with a leading 0.
TEST(RemoteImageNames, NameIsTheSignedHexHashPaddedTo16)
{
    const struct {
        QString url;
        QString name;
    } cases[] = {
        {u"abc"_s, u"-18e05de6fabea8b5"_s},
        {u"aa"_s, u"089c4307b54596b7"_s},
        {u""_s, u"-340d631b7bdddcdb"_s},
        {u"https://example.org/a.png"_s, u"-4404cababcf2e3af.png"_s},
        // Whole UTF-16 units, not UTF-8 bytes.
        {u"€"_s, u"-50bbdeb37a33fe35"_s},
        {u"日本.png"_s, u"-16e7a9073344702f.png"_s},
    };
    for (const auto &c : cases)
        EXPECT_EQ(CachedRemoteImage::fileNameFor(c.url), c.name) << c.url.toStdString();
    // Read as a signed number, 0xcbf29ce484222325 is -0x340d631b7bdddcdb.
    EXPECT_EQ(CachedRemoteImage::fnv1a64(u""_s), qint64(0xcbf29ce484222325ULL)) << "the offset basis";
}

// The cases take the text after the last dot of the path's last segment, in lower case. Endings of
// 2 to 4 letters are kept, those of 1, 6 or 10 characters or with an underscore are dropped, and
// dots in a folder name, query or fragment do not count.
TEST(RemoteImageNames, ExtensionComesFromThePathAlone)
{
    const struct {
        QString url;
        QString extension;
    } cases[] = {
        {u"https://x.org/photo.JPEG"_s, u".jpeg"_s},
        {u"https://x.org/photo.JPG"_s, u".jpg"_s},
        {u"https://x.org/archive.tar.gz"_s, u".gz"_s},
        {u"https://x.org/file.toolongext"_s, u""_s},
        {u"https://x.org/picture.abcdef"_s, u""_s},
        {u"https://x.org/img.store/file"_s, u""_s},
        {u"https://x.org/a.png?size=big.jpeg"_s, u".png"_s},
        {u"https://x.org/a?format=.jpeg"_s, u""_s},
        {u"https://x.org/a.webp#frag.gif"_s, u".webp"_s},
        {u"https://x.org/a.p"_s, u""_s},
        {u"https://x.org/a.p_g"_s, u""_s},
        {u"http://[::1/x.png"_s, u""_s},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(CachedRemoteImage::extensionOf(c.url), c.extension) << c.url.toStdString();
        EXPECT_TRUE(CachedRemoteImage::fileNameFor(c.url).endsWith(c.extension)) << c.url.toStdString();
    }
    // The bracket in this address is never closed, so it does not parse as a URL; it still gets a
    // file name.
    EXPECT_FALSE(CachedRemoteImage::fileNameFor(u"http://[::1/x.png"_s).contains(u'.')) << "the hash name alone";
}

TEST_F(RemoteImageTest, DownloadIsKeptAndServedFromTheCacheAfterwards)
{
    const QByteArray png = encodeImage(noiseImage(QSize(12, 9)), "png");
    server.answer("GET", "/img/photo.png", {.contentType = "image/png", .body = png});
    const QString url = address(u"/img/photo.png?v=2"_s);

    CachedRemoteImage first(url);
    EXPECT_EQ(syncWait(first.fetchBytes()), png);
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_EQ(server.last().target, "/img/photo.png?v=2");
    EXPECT_EQ(cacheFiles(), QStringList{CachedRemoteImage::fileNameFor(url)}) << "no .part left behind";

    QFile file(cacheFile(url));
    // ReadWrite keeps the content, where WriteOnly alone would truncate the file and turn the next
    // fetch into a miss.
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    // Three days back, so a hit that renewed the file's time could not go unnoticed.
    const QDateTime old = QDateTime::currentDateTimeUtc().addDays(-3);
    ASSERT_TRUE(file.setFileTime(old, QFileDevice::FileModificationTime));
    file.close();

    CachedRemoteImage second(url);
    EXPECT_EQ(syncWait(second.fetchBytes()), png);
    EXPECT_EQ(server.requests().size(), 1) << "the second view needs no network";
    // Compared in whole seconds, since file systems differ in how finely they store times.
    EXPECT_EQ(QFileInfo(cacheFile(url)).lastModified().toSecsSinceEpoch(), old.toSecsSinceEpoch())
        << "a hit leaves the file's time alone";
}

TEST_F(RemoteImageTest, AnEmptyCacheFileIsAMissAndIsReplaced)
{
    server.answer("GET", "/a.jpg", {.contentType = "image/jpeg", .body = "jpeg bytes"});
    const QString url = address(u"/a.jpg"_s);
    // place() needs the folder, and nothing has been fetched yet that could have made it.
    QDir().mkpath(imageCacheDir());
    place(cacheFile(url), 0, 10);
    EXPECT_EQ(syncWait(CachedRemoteImage(url).fetchBytes()), QByteArray("jpeg bytes"));
    EXPECT_EQ(server.requests().size(), 1);
    // "jpeg bytes" is 10 bytes long, so the empty file was overwritten.
    EXPECT_EQ(QFileInfo(cacheFile(url)).size(), 10);
}

TEST_F(RemoteImageTest, FailedDownloadsLeaveNoFile)
{
    // One MiB over the limit; with the 65 MiB named in the cases below, the limit is 64 MiB.
    const QByteArray huge(CachedRemoteImage::kMaxBodyBytes + kMiB, 'x');
    server.answer("GET", "/empty.png", {.contentType = "image/png", .body = {}});
    server.answer("GET", "/huge.png", {.contentType = "image/png", .body = huge});
    // Without a length the excess can only be noticed while the body is arriving.
    server.answer("GET", "/huge-unannounced.png", {.contentType = "image/png", .body = huge, .noLength = true});
    server.answer("GET", "/dropped.png", {.drop = true});
    const struct {
        const char *what;
        QString route;
        // The expected statusCode(): the server's own status for a 404 or an empty body, and 0 for
        // a body over the limit or a lost connection.
        int status;
    } cases[] = {
        {"a 404", u"/missing.png"_s, 404},
        {"an empty body", u"/empty.png"_s, 200},
        {"a 65 MiB body announced by its length", u"/huge.png"_s, 0},
        {"a 65 MiB body without a length", u"/huge-unannounced.png"_s, 0},
        {"a dropped connection", u"/dropped.png"_s, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const std::optional<NetworkImageLoadException> failure = failureOf(address(c.route));
        ASSERT_TRUE(failure.has_value());
        EXPECT_EQ(failure->statusCode(), c.status);
        EXPECT_TRUE(failure->message().endsWith(address(c.route))) << failure->message().toStdString();
        EXPECT_EQ(cacheFiles(), QStringList()) << "nothing is written";
    }
    EXPECT_EQ(failureOf(address(u"/missing.png"_s))->message(),
              u"HTTP request failed, statusCode: 404, "_s + address(u"/missing.png"_s));
}

TEST_F(RemoteImageTest, OnlyWebAddressesAreFetched)
{
    // A cache file under the name a file: address would have must not be read either.
    QDir().mkpath(imageCacheDir());
    // If the cache were consulted before the scheme is checked, these 10 bytes would be returned
    // and the fetch would succeed.
    place(cacheFile(u"file:///etc/passwd"_s), 10, 0);
    for (const QString &url : {u"file:///etc/passwd"_s, u"qrc:/Orvane/core/widgets/UiHost.qml"_s,
                               u"data:image/png;base64,iVBORw0KGgo="_s, u"ftp://127.0.0.1/a.png"_s, u"/etc/hosts"_s,
                               u"http:///no-host.png"_s}) {
        SCOPED_TRACE(url.toStdString());
        EXPECT_TRUE(failureOf(url).has_value());
    }
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(RemoteImageTest, CancellingADownloadAbortsItAndWritesNothing)
{
    server.answer("GET", "/slow.png", {.hold = true});
    CachedRemoteImage image(address(u"/slow.png"_s));
    StartedTask<QByteArray> fetching(image.fetchBytes());
    // Waits until the request has reached the server, so that cancel() meets a running download
    // and not one yet to start.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !server.requests().isEmpty(); }, 5000));
    image.cancel();
    ASSERT_TRUE(fetching.waitDone());
    // The cancelled task ends with an exception, which value() throws again here.
    EXPECT_THROW(fetching.value(), NetworkImageLoadException);
    EXPECT_EQ(cacheFiles(), QStringList());
}

TEST_F(RemoteImageTest, AFolderThatCannotBeMadeFailsTheLoad)
{
    // Only the parent is made, so that a plain file can take the cache folder's place and block
    // its creation.
    QDir().mkpath(appDataDir());
    place(imageCacheDir(), 1, 0); // a file where the folder belongs
    CachedRemoteImage image(address(u"/a.png"_s));
    EXPECT_THROW(syncWait(image.fetchBytes()), AppFolderException);
    EXPECT_THROW(CachedRemoteImage::cacheDirectory(), AppFolderException);
}

TEST_F(RemoteImageTest, SweepDeletesOldestFirstUntilTheLimitHolds)
{
    const QString folder = CachedRemoteImage::cacheDirectory();
    // 210 MiB: ten files of 21 MiB, the first the oldest.
    for (int i = 0; i < 10; ++i)
        place(folder + u"/f%1"_s.arg(i), 21 * kMiB, 1000 - i);
    CachedRemoteImage::sweep(folder);
    EXPECT_EQ(folderSize(folder), 189 * kMiB);
    EXPECT_EQ(cacheFiles(), QStringList({u"f1"_s, u"f2"_s, u"f3"_s, u"f4"_s, u"f5"_s, u"f6"_s, u"f7"_s, u"f8"_s,
                                         u"f9"_s}));

    CachedRemoteImage::sweep(folder);
    EXPECT_EQ(cacheFiles().size(), 9) << "at the limit nothing goes";
}

TEST_F(RemoteImageTest, SweepSkipsAFileThatCannotBeDeleted)
{
    const QString folder = CachedRemoteImage::cacheDirectory();
    place(folder + u"/stuck"_s, 100 * kMiB, 3000);
    place(folder + u"/older"_s, 100 * kMiB, 2000);
    place(folder + u"/newer"_s, 20 * kMiB, 1000);
    // The skip comes before the sweep, as without a file that resists deletion the expected result
    // would differ.
    if (!setImmutable(folder + u"/stuck"_s, true))
        GTEST_SKIP() << "the file system cannot make a file undeletable here";
    // The total is 220 MiB. "stuck" is the oldest but stays, so 220 still counts and "older" goes
    // too, leaving 120. Had its size been subtracted, "older" would have survived.
    CachedRemoteImage::sweep(folder);
    // Lifted before the check below, so the temporary folder can be removed even if that check
    // fails.
    ASSERT_TRUE(setImmutable(folder + u"/stuck"_s, false));
    EXPECT_EQ(cacheFiles(), QStringList({u"newer"_s, u"stuck"_s})) << "its size still counts, so the next goes";
}

TEST_F(RemoteImageTest, ADownloadSweepsTheFolderAndKeepsTheNewFile)
{
    const QString folder = CachedRemoteImage::cacheDirectory();
    // 1 MiB beyond the limit once the new image is in.
    place(folder + u"/old"_s, 100 * kMiB, 2000);
    // The older of the two, so it goes when the download brings the total to 201 MiB; 101 MiB
    // remain.
    place(folder + u"/older"_s, 100 * kMiB, 3000);
    const QByteArray body(kMiB, 'i');
    server.answer("GET", "/new.png", {.contentType = "image/png", .body = body});
    EXPECT_EQ(syncWait(CachedRemoteImage(address(u"/new.png"_s)).fetchBytes()), body);
    // The hash name starts with a minus or a hex digit, so it sorts before "old" whatever the
    // server's address is.
    EXPECT_EQ(cacheFiles(), QStringList({CachedRemoteImage::fileNameFor(address(u"/new.png"_s)), u"old"_s}));
}

TEST_F(RemoteImageTest, ProviderDecodesTheImageOrReportsTheFailure)
{
    const QImage picture = noiseImage(QSize(30, 20));
    server.answer("GET", "/p.png", {.contentType = "image/png", .body = encodeImage(picture, "png")});
    RemoteImageProvider provider;
    const auto finish = [&](const QString &source, QSize size = {}) {
        const QString id = remoteImageUrl(source).toString().mid(QStringLiteral("image://remote/").size());
        std::unique_ptr<QQuickImageResponse> response(provider.requestImageResponse(id, size));
        // The spy is attached after the request was made, so the response has to finish later,
        // from the event loop.
        QSignalSpy finished(response.get(), &QQuickImageResponse::finished);
        EXPECT_TRUE(finished.wait(5000));
        // A texture is asked for only after a success; a failure gives a null image beside its
        // error text.
        std::unique_ptr<QQuickTextureFactory> texture(response->errorString().isEmpty() ? response->textureFactory()
                                                                                        : nullptr);
        return std::make_pair(response->errorString(), texture ? texture->image() : QImage());
    };

    const auto [noError, image] = finish(address(u"/p.png"_s));
    EXPECT_EQ(noError, QString());
    // The decoder may choose another pixel format, so the image is converted before the
    // comparison.
    EXPECT_EQ(image.convertToFormat(QImage::Format_RGB32), picture);
    // A height of 0 leaves that side open: 30x20 at width 15 becomes 15x10.
    EXPECT_EQ(finish(address(u"/p.png"_s), QSize(15, 0)).second.size(), QSize(15, 10)) << "a sourceSize is honoured";

    const auto [error, none] = finish(u"file:///etc/passwd"_s);
    EXPECT_FALSE(error.isEmpty());
    EXPECT_TRUE(none.isNull());
    EXPECT_FALSE(finish(address(u"/missing.png"_s)).first.isEmpty());
}

TEST_F(RemoteImageTest, ACancelledResponseFinishesAndStopsTheDownload)
{
    server.answer("GET", "/slow.png", {.hold = true});
    RemoteImageProvider provider;
    const QString id = remoteImageUrl(address(u"/slow.png"_s)).toString().mid(QStringLiteral("image://remote/").size());
    std::unique_ptr<QQuickImageResponse> response(provider.requestImageResponse(id, {}));
    QSignalSpy finished(response.get(), &QQuickImageResponse::finished);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !server.requests().isEmpty(); }, 5000));
    response->cancel();
    // A cancelled response must still emit finished(), because the engine waits for it before
    // cleaning the response up.
    ASSERT_TRUE(finished.wait(5000));
    EXPECT_FALSE(response->errorString().isEmpty());
    EXPECT_EQ(cacheFiles(), QStringList());
}

TEST(RemoteImageAddresses, NoteSourcesMapToTheirProviders)
{
    const QString id = QString(32, u'a');
    EXPECT_EQ(noteImageUrl(u"attachments/"_s + id + u".png"_s), QUrl(u"image://attachment/"_s + id + u".png"_s));
    // The space, the escaped slash, the query and the fragment are all parts that URL handling
    // could rewrite or split off.
    const QString web = u"https://example.org/a b.png?x=1&y=%2F#top"_s;
    const QUrl remote = noteImageUrl(web);
    EXPECT_EQ(remote.scheme(), u"image"_s);
    EXPECT_EQ(remote.host(), u"remote"_s);
    // mid(1) drops the slash in front of the path; the rest is the address in URL-safe Base64.
    EXPECT_EQ(QByteArray::fromBase64(remote.path().mid(1).toLatin1(), QByteArray::Base64UrlEncoding),
              web.toUtf8())
        << "the address travels unchanged";
    EXPECT_EQ(noteImageUrl(u"attachments/"_s + id + u".gif"_s).host(), u"remote"_s)
        << "not an attachment reference: treated as an address (and refused there)";
}
