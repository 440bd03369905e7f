// The print job: what it gathers into the job folder, what it asks of the host's print window on
// `app.orvane/print`, and what the user sees when printing is not possible. The host is an
// in-process stand-in that looks into the job folder while the call is open.

#include "core/app/app_folders.h"
#include "core/data/note_repository_provider.h"
#include "core/print/print_job.h"
#include "core/print/print_note.h"
#include "core/widgets/cached_remote_image.h"
#include "core/widgets/prompts.h"
#include "core/widgets/toast_service.h"
#include "platform/channels/messenger_provider.h"
#include "platform/prefs/in_memory_preferences.h"
#include "core/app/preferences_provider.h"
#include "platform/time/fake_time.h"
#include "support/note_store_fixture.h"
#include "support/raw_http_server.h"
#include "support/ui/fake_prompts.h"
#include "support/ui/toast_recorder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QVariantMap>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace orvane;
using namespace orvane::test;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// The host's handler must be registered under the same name that the print job calls, or the job
// ends as it does without a handler.
const QString kChannel = u"app.orvane/print"_s;

QByteArray pngBytes()
{
    // Eight signature bytes and 24 bytes of filler. The signature is enough for _imageExt to
    // answer png, so the rest need not be a picture that can be decoded.
    return QByteArray::fromHex("89504e470d0a1a0a") + QByteArray(24, 'p');
}

int modeOf(const QString &path)
{
    struct stat status {};
    // -1 can't equal a real mode, so a folder that is missing fails the comparison with 0700.
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return -1;
    // The mask drops the file type bits that st_mode carries as well, which leaves a number that
    // compares directly with 0700.
    return int(status.st_mode & 07777);
}

QString readText(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// What the stand-in host saw of one printHtml call, read while the call was open.
struct SeenJob {
    QVariantMap arguments;
    QString page;
    QStringList files;
    int folderMode = -1;
    int printFolderMode = -1;
};

class PrintJobTest : public NoteStoreTest
{
protected:
    void SetUp() override
    {
        NoteStoreTest::SetUp();
        toastHost.componentComplete();
        // The fetch function is a hook shared by the whole process. It is set here and again in
        // TearDown, so that a replacement whose lambda refers to a test's local variables does not
        // outlive that test.
        printFetchRemote() = &_fetchRemote;
        // The fixture owns the repository. The empty deleter lets the container hold a shared_ptr
        // to it without deleting it.
        std::shared_ptr<NoteRepository> borrowed(&repo(), [](NoteRepository *) {});
        container = std::make_unique<ProviderContainer>(std::vector<Override>{
            noteRepositoryProvider.overrideWithValue(borrowed),
            preferencesProvider.overrideWithValue(std::make_shared<InMemoryPreferences>()),
            promptsProvider.overrideWithValue(std::shared_ptr<Prompts>(prompts)),
            binaryMessengerProvider.overrideWithValue(host.appSide()),
        });
    }
    void TearDown() override
    {
        // The container holds the borrowed repository pointer, so it has to go before the base
        // class tears down the store.
        container.reset();
        printFetchRemote() = &_fetchRemote;
        NoteStoreTest::TearDown();
    }

    /// The host answers each printHtml with `answer` after looking into the job folder.
    void hostAnswers(MethodResult answer)
    {
        // Setting a handler replaces the earlier one, which lets a test change the answer between
        // two prints.
        host.hostSide()->setHandler(kChannel, [this, answer](const QString &method, const QVariant &arguments,
                                                             MethodReply reply) {
            EXPECT_EQ(method, u"printHtml"_s);
            // The folder is read before the reply is sent, because the job removes it once the
            // answer arrives. Looking afterwards would find nothing.
            seen.append(look(arguments.toMap()));
            reply(answer);
        });
    }

    static SeenJob look(const QVariantMap &arguments)
    {
        SeenJob job;
        job.arguments = arguments;
        const QString root = arguments.value(u"readRoot"_s).toString();
        job.page = readText(root + u"/index.html"_s);
        QDir dir(root);
        // The order of this list and the name sorting of entryList fix the order of the result, so
        // tests can compare whole lists. Files in subfolders keep their prefix, as in r/1.png.
        for (const QString &sub : {u""_s, u"attachments"_s, u"r"_s}) {
            for (const QString &name : QDir(dir.filePath(sub)).entryList(QDir::Files))
                job.files.append(sub.isEmpty() ? name : sub + u'/' + name);
        }
        job.folderMode = modeOf(root);
        // The parent is the print-jobs folder that holds the job folders, and its mode is checked
        // separately from that of the job.
        job.printFolderMode = modeOf(QFileInfo(root).absolutePath());
        return job;
    }

    // Returns when the print is over, including the answer of the host, so a test can check the
    // leftovers and toasts right after it.
    void print(const QString &noteId) { syncWait(printNote(*container, noteId, nullptr)); }

    /// Entries left in the print-jobs folder.
    QStringList leftovers() const { return QDir(printJobsDir()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot); }

    // Shared with the container, so a test can prepare answers and read back the questions that
    // the print code asked.
    std::shared_ptr<FakePrompts> prompts = std::make_shared<FakePrompts>();
    LocalMessengerPair host;
    std::unique_ptr<ProviderContainer> container;
    QList<SeenJob> seen;
    ToastService toastHost;
    ToastRecorder toasts;
};

TEST(PrintJobImageExt, TheFirstBytesNameTheExtension)
{
    // The three rows with the same first eight bytes differ after them: twelve bytes with the
    // right ending give webp, while another ending, or only eleven bytes, gives img. In the same
    // way, two bytes are too few for jpg.
    const struct {
        QByteArray bytes;
        const char *ext;
    } cases[] = {
        {QByteArray::fromHex("ffd8ffe000104a46"), "jpg"},
        {QByteArray::fromHex("89504e470d0a1a0a"), "png"},
        {"GIF89a...", "gif"},
        {QByteArray::fromHex("52494646" "10000000" "57454250" "56503820"), "webp"},
        {QByteArray::fromHex("52494646" "10000000" "57415645" "666d7420"), "img"},
        {QByteArray::fromHex("52494646" "10000000" "574542"), "img"},
        {QByteArray::fromHex("ffd8"), "img"},
        {"", "img"},
        {"<svg/>", "img"},
    };
    for (const auto &row : cases)
        EXPECT_EQ(_imageExt(row.bytes), QString::fromLatin1(row.ext)) << row.bytes.toHex().toStdString();
}

TEST_F(PrintJobTest, TheWindowGetsAPrivateJobFolderThatIsGoneAfterItsAnswer)
{
    const QString notebook = createNotebook(u"Work"_s);
    const QString folder = createFolder(notebook, u"Ideas"_s);
    const QString picture = writeImage();
    const QString noteId = create(u"   "_s, {u"A plan for the week."_s, image(picture)}, notebook, folder);
    hostAnswers(MethodResult::success(u"done"_s));

    // The two clock readings bracket the print. The job folder is named after the time in
    // microseconds, so the name must fall between them.
    const qint64 before = Clock::current().nowMicros();
    print(noteId);
    const qint64 after = Clock::current().nowMicros();

    // The handler ran once, and front() below needs that entry, so the test stops here if it is
    // missing.
    ASSERT_EQ(seen.size(), 1);
    const SeenJob &job = seen.front();
    const QString root = job.arguments.value(u"readRoot"_s).toString();
    EXPECT_EQ(QFileInfo(root).absolutePath(), printJobsDir());
    bool parsed = false;
    // The name is the microsecond count in base 36. The flag is checked as well, because
    // toLongLong returns 0 for a name it can't parse.
    const qint64 named = QFileInfo(root).fileName().toLongLong(&parsed, 36);
    EXPECT_TRUE(parsed && named >= before && named <= after) << root.toStdString();
    EXPECT_EQ(job.folderMode, 0700);
    EXPECT_EQ(job.printFolderMode, 0700);

    EXPECT_EQ(job.arguments.value(u"path"_s).toString(), root + u"/index.html"_s);
    EXPECT_EQ(job.arguments.value(u"relPath"_s).toString(), u"index.html"_s);
    EXPECT_EQ(job.arguments.value(u"jobName"_s).toString(), u"Orvane note"_s) << "a blank title prints as";
    EXPECT_EQ(job.arguments.value(u"userDataDir"_s).toString(), appDataDir() + u"/webview2"_s);
    // Only the type is checked. The host receives a real bool, not a text or a number.
    EXPECT_EQ(job.arguments.value(u"dark"_s).typeId(), QMetaType::Bool);

    EXPECT_EQ(job.files, (QStringList{u"index.html"_s, u"attachments/%1.png"_s.arg(picture)}));
    EXPECT_TRUE(job.page.contains(u"<div class=\"kicker\">WORK · IDEAS</div>"_s)) << job.page.left(300).toStdString();
    EXPECT_TRUE(job.page.contains(u"src=\"attachments/%1.png\""_s.arg(picture)));
    EXPECT_TRUE(job.page.contains(u"A plan for the week."_s));

    EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(u", "_s).toStdString();
    EXPECT_TRUE(toasts.messages().isEmpty()) << "a finished print says nothing";
}

TEST_F(PrintJobTest, ATitleWithSpacesAroundItIsTheJobNameAsWritten)
{
    const QString notebook = createNotebook(u"Work"_s);
    const QString noteId = create(u"  Weekly plan "_s, {u"Text"_s}, notebook);
    hostAnswers(MethodResult::success(u"done"_s));
    print(noteId);
    ASSERT_EQ(seen.size(), 1);
    // Only a title that is blank altogether is replaced by the default name. The spaces around
    // this one reach the host as they are.
    EXPECT_EQ(seen.front().arguments.value(u"jobName"_s).toString(), u"  Weekly plan "_s);
    EXPECT_TRUE(seen.front().page.contains(u"<div class=\"kicker\">WORK</div>"_s)) << "no folder, no separator";
}

TEST_F(PrintJobTest, AFailedRemoteImageLeavesTheNextOneTheFirstNumber)
{
    RawHttpServer server;
    server.answer("GET", "/missing.png", RawResponse{.status = 404, .reason = "Not Found", .body = "gone"});
    server.answer("GET", "/photo", RawResponse{.contentType = "image/png", .body = pngBytes()});
    const QString missing = server.origin() + u"/missing.png"_s;
    const QString photo = server.origin() + u"/photo"_s;
    const QString notebook = createNotebook(u"Work"_s);
    // Three images, of which one can be used: a file address, an address that answers 404, and a
    // picture whose address has no extension.
    const QString noteId = create(u"Remote"_s,
                                  {u"![local](file:///etc/hostname) ![a](%1) ![b](%2)"_s.arg(missing, photo)}, notebook);
    hostAnswers(MethodResult::success(u"done"_s));

    print(noteId);

    ASSERT_EQ(seen.size(), 1);
    // The number counts stored images and not attempts, so the 404 uses none up and the photo
    // becomes 1. Its extension comes from the bytes, as the address ends in /photo.
    EXPECT_EQ(seen.front().files, (QStringList{u"index.html"_s, u"r/1.png"_s}));
    EXPECT_TRUE(seen.front().page.contains(u"src=\"r/1.png\""_s));
    EXPECT_EQ(server.requests().size(), 2) << "the file address is never fetched";
}

TEST_F(PrintJobTest, RemoteImagesShareAnEightSecondBudget)
{
    // The fetches below move this clock forward themselves, so the eight seconds pass without real
    // waiting.
    ScopedFakeTime time;
    QList<std::chrono::milliseconds> limits;
    // Every fetch hangs until its limit is used up.
    printFetchRemote() = [&](QString, std::chrono::milliseconds limit) -> QCoro::Task<QByteArray> {
        limits.append(limit);
        time.advance(limit);
        throw std::runtime_error("timed out");
        // Never reached, but the co_return makes the lambda a coroutine. Without it the exception
        // would leave the call itself instead of arriving when the task is awaited.
        co_return QByteArray();
    };
    const QString notebook = createNotebook(u"Work"_s);
    const QString noteId = create(
        u"Slow"_s, {u"![a](https://a.test/1.png) ![b](https://a.test/2.png) ![c](https://a.test/3.png)"_s}, notebook);
    hostAnswers(MethodResult::success(u"done"_s));

    print(noteId);

    // One fetch may take at most 5 s and all of them together 8 s. The first uses up 5000 ms, the
    // second gets the remaining 8000 - 5000 = 3000 ms, and nothing is left for the third.
    EXPECT_EQ(limits, (QList<std::chrono::milliseconds>{5000ms, 3000ms})) << "the third is not fetched";
    ASSERT_EQ(seen.size(), 1);
    // Images that fail do not stop the print. The page goes to the host without them.
    EXPECT_EQ(seen.front().files, QStringList{u"index.html"_s});
}

TEST_F(PrintJobTest, FailuresEndInTheToastForTheirCode)
{
    const QString notebook = createNotebook(u"Work"_s);
    const QString noteId = create(u"Plan"_s, {u"Text"_s}, notebook);
    // An empty answer means that the host has no handler, and a null toast means that nothing is
    // shown. A code the app does not know ends in the general message, and a missing handler reads
    // the same as unavailable.
    const struct {
        const char *what;
        std::optional<MethodResult> answer;
        const char *toast;
    } cases[] = {
        {"busy", MethodResult::error(u"busy"_s, u"A print is already open"_s), "A print is already open."},
        {"load_failed", MethodResult::error(u"load_failed"_s, u"No page to print"_s),
         "Couldn't prepare this note for printing."},
        {"another code", MethodResult::error(u"strange"_s), "Couldn't prepare this note for printing."},
        {"unavailable", MethodResult::error(u"unavailable"_s), "Printing needs the Qt WebEngine runtime."},
        {"no handler", std::nullopt, "Printing needs the Qt WebEngine runtime."},
        {"window closed", MethodResult::success(u"done"_s), nullptr},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.what);
        // The recorder is shared by the rows, so messages of the row before would otherwise count
        // for this one.
        toasts.clear();
        if (row.answer)
            hostAnswers(*row.answer);
        else
            host.hostSide()->setHandler(kChannel, {});
        print(noteId);
        EXPECT_EQ(toasts.messages(), row.toast ? QStringList{QString::fromUtf8(row.toast)} : QStringList());
        // Failures have to clean up like a finished print does: the job folder goes and the
        // progress flag is cleared. A flag left set would make the next row's request be dropped.
        EXPECT_TRUE(leftovers().isEmpty());
        EXPECT_FALSE(printInProgress());
    }
}

TEST_F(PrintJobTest, ANoteDeletedBeforeTheWindowOpensIsAborted)
{
    hostAnswers(MethodResult::success(u"done"_s));
    PrintableNote note;
    note.title = u"Gone"_s;
    note.blocks = paragraphs({u"Text"_s});
    // The job awaits this callback before it calls the host, and false means that the note no
    // longer exists. It takes the place of a lookup in the store, so no note has to be created and
    // deleted.
    const auto gone = []() -> QCoro::Task<bool> { co_return false; };
    const std::optional<QString> result =
        syncWait(runPrintJob(note, {}, false, u"Gone"_s, {}, gone, host.appSide()));
    // The job ends with a result of its own instead of an answer from the host, whose handler is
    // not called. The job folder is removed on this path too.
    EXPECT_EQ(result, u"aborted"_s);
    EXPECT_TRUE(seen.isEmpty());
    EXPECT_TRUE(leftovers().isEmpty());
}

TEST_F(PrintJobTest, NothingPrintsForANoteThatIsGoneOrEmpty)
{
    hostAnswers(MethodResult::success(u"done"_s));
    const QString notebook = createNotebook(u"Work"_s);
    const QString empty = create(u"Empty"_s, {}, notebook);
    print(empty);
    // An unknown id ends as quietly as a note without blocks: no window and no toast.
    print(u"no-such-note"_s);
    EXPECT_TRUE(seen.isEmpty());
    EXPECT_TRUE(toasts.messages().isEmpty());
}

TEST_F(PrintJobTest, ARequestWhileAPrintIsOpenIsDropped)
{
    const QString notebook = createNotebook(u"Work"_s);
    const QString noteId = create(u"Plan"_s, {u"Text"_s}, notebook);
    MethodReply open;
    host.hostSide()->setHandler(kChannel, [&](const QString &, const QVariant &, MethodReply reply) {
        seen.append(SeenJob{});
        // Keeping the reply instead of calling it holds the print open until the test answers it.
        open = std::move(reply);
    });

    auto first = printNote(*container, noteId, nullptr);
    // The call reaches the handler through the event loop, so the test waits for the stored reply
    // before it sends the second request.
    ASSERT_TRUE(waitUntil([&] { return bool(open); }));
    EXPECT_TRUE(printInProgress());
    // This wait ends although the first print is still unanswered. A request that was queued or
    // sent on would hang here or add a second entry to seen.
    syncWait(printNote(*container, noteId, nullptr));
    EXPECT_EQ(seen.size(), 1) << "the second request returned at once";

    open(MethodResult::success(u"done"_s));
    syncWait(std::move(first));
    EXPECT_FALSE(printInProgress());
    // The handler above would only store the next reply and print() would not return, so one that
    // answers replaces it.
    hostAnswers(MethodResult::success(u"done"_s));
    print(noteId);
    EXPECT_EQ(seen.size(), 2) << "printing works again";
}

TEST_F(PrintJobTest, MissingImagesAskBeforeTheyAreLeftOut)
{
    const QString notebook = createNotebook(u"Work"_s);
    // Well-formed ids of 32 hex digits for which no image file has been written.
    const QString absent = u"0123456789abcdef0123456789abcdef"_s;
    const QString alsoAbsent = u"fedcba9876543210fedcba9876543210"_s;
    const QString noteId = create(u"Photos"_s, {image(absent) + u" "_s + image(alsoAbsent, u"jpg"_s)}, notebook);
    hostAnswers(MethodResult::success(u"done"_s));
    // Any object serves as the view here. The other tests pass null instead.
    QObject view;

    // Answers are set before the print starts, as the question is asked while syncWait is running.
    prompts->answerConfirm(false);
    syncWait(printNote(*container, noteId, &view));
    // Two missing images lead to one question, which carries their count.
    ASSERT_EQ(prompts->confirms().size(), 1);
    EXPECT_EQ(prompts->confirms().front().title, u"Some images are missing"_s);
    EXPECT_EQ(prompts->confirms().front().message,
              u"2 images are not on this device and will be left out of the printout."_s);
    EXPECT_EQ(prompts->confirms().front().confirmLabel, u"Print anyway"_s);
    EXPECT_TRUE(seen.isEmpty());

    prompts->answerConfirm(true);
    syncWait(printNote(*container, noteId, &view));
    ASSERT_EQ(seen.size(), 1);
    // Once confirmed, the image is replaced by a line of text on the page.
    EXPECT_TRUE(seen.front().page.contains(u"Image not available on this device"_s));
}

class PrintJobFetch : public TempDirTest
{
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        // Sends the app folders, and with them the image cache, into the temporary folder. This
        // comes after the base SetUp, which prepares the folder that path() refers to.
        AppFolders::setRootsForTesting(path(u"data"_s), path(u"support"_s), path(u"temp"_s));
    }
    // The roots are static state, so keeping them would point later tests in the same process at
    // this test's folder.
    void TearDown() override { AppFolders::resetRootsForTesting(); }
};

TEST_F(PrintJobFetch, ACachedImageIsReadWithoutTheNetwork)
{
    RawHttpServer server;
    const QString url = server.origin() + u"/cached.png"_s;
    // The file is stored under the name that the cache derives from the address, which is how the
    // fetch finds it.
    QFile cached(CachedRemoteImage::cacheDirectory() + u'/' + CachedRemoteImage::fileNameFor(url));
    ASSERT_TRUE(cached.open(QIODevice::WriteOnly));
    cached.write(pngBytes());
    // Closing flushes the buffered bytes, so the fetch reads the complete file.
    cached.close();

    EXPECT_EQ(syncWait(_fetchRemote(url, 5000ms)), pngBytes());
    // The server has no answer prepared for this address, and the empty request list shows that it
    // was not even asked.
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(PrintJobFetch, OnlyAWebAnswerOf200WithABodyCounts)
{
    RawHttpServer server;
    server.answer("GET", "/ok", RawResponse{.contentType = "image/png", .body = pngBytes()});
    server.answer("GET", "/empty", RawResponse{.contentType = "image/png"});
    server.answer("GET", "/held", RawResponse{.hold = true});
    EXPECT_EQ(syncWait(_fetchRemote(server.origin() + u"/ok"_s, 5000ms)), pngBytes());
    EXPECT_FALSE(QFile::exists(CachedRemoteImage::cacheDirectory() + u'/'
                               + CachedRemoteImage::fileNameFor(server.origin() + u"/ok"_s)))
        << "nothing is written to the cache";

    // The status is the one the server sent, or 0 when no answer came. An empty body fails
    // although its status is 200, the held request runs into the time limit, and the file and ftp
    // addresses are refused by their scheme.
    const struct {
        QString url;
        int status;
    } failures[] = {
        {server.origin() + u"/nothing"_s, 404},
        {server.origin() + u"/empty"_s, 200},
        {server.origin() + u"/held"_s, 0},
        {u"file:///etc/hostname"_s, 0},
        {u"ftp://127.0.0.1/x.png"_s, 0},
    };
    for (const auto &row : failures) {
        SCOPED_TRACE(row.url.toStdString());
        try {
            // The short limit is there for the held request, which would otherwise keep the test
            // waiting.
            syncWait(_fetchRemote(row.url, 400ms));
            ADD_FAILURE() << "fetched";
        } catch (const NetworkImageLoadException &error) {
            EXPECT_EQ(error.statusCode(), row.status);
            if (row.status == 404) {
                EXPECT_TRUE(error.message().startsWith(u"HTTP 404"_s)) << error.message().toStdString();
            }
        }
    }
    // /ok, /nothing, /empty and /held make four. The file and ftp addresses add none.
    EXPECT_EQ(server.requests().size(), 4) << "only the web addresses were asked for";
}

} // namespace
