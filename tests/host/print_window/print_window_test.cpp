// The print window on Qt WebEngine: it serves the job folder at the print origin, opens the print
// dialog when the page posts "ready", and answers printHtml once. The dialog is replaced by one
// that picks a PDF file as the printer, so the printout can be read back with pdftotext.

#include "channels/print_channel.h"
#include "core/print/print_origin.h"
#include "print/print_dialog.h"
#include "print/print_popup.h"
#include "print/print_scheme_handler.h"
#include "print/print_web_page.h"
#include "print/print_window_api.h"
#include "support/qt_printers.h"
#include "support/sync_wait.h"
#include "support/temp_dir_fixture.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QPrinter>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

#include <csignal>
#include <memory>
#include <optional>

#include <unistd.h>

using namespace orvane;
using namespace orvane::test;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

#if defined(__SANITIZE_ADDRESS__)
// The packaged browser engine deletes some of its own objects through a base of another size
// when a page closes; that is no fault of ours, and the report would end the test.
extern "C" const char *__asan_default_options()
{
    // The sanitizer runtime calls this hook as it starts, before main. The string turns leak
    // detection off as well.
    return "detect_leaks=0:new_delete_type_mismatch=0";
}
#endif

namespace {

// Before the application object exists, as the host does. The browser's sandbox cannot run as
// root (tests in a container); the program itself always keeps it.
const bool kEngineReady = [] {
    if (::geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    PrepareForPrintWindows();
    // The value carries no result of the preparation; it gives SetUp something to assert on, while
    // the work is done by the initializer before main.
    return true;
}();

// The print window the channel shows now, as this test's own copy of the window.
PrintPopup *currentPopup()
{
    // Null both when no print window is open and when the open one is not of the class linked
    // here.
    return qobject_cast<PrintPopup *>(CurrentPrintPopup());
}

// A page made like the printable page: a security policy that allows only its own script by
// hash, content hidden on screen, and "ready" posted once the page has loaded.
QByteArray fixturePage(const QString &title, const QString &body, const QString &script)
{
    // The browser hashes the exact text between the script tags. Even one space added around the
    // script in the template below would change the hash, and the policy would block the script.
    const QByteArray hash = QCryptographicHash::hash(script.toUtf8(), QCryptographicHash::Sha256).toBase64();
    // All five values go in through one arg() call, which replaces them in a single pass. A body
    // that contains "%2F" therefore keeps it; chained calls could take its "%2" for a placeholder.
    return (u"<!doctype html><html><head><meta charset=\"utf-8\">"
            u"<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; img-src %1; "
            u"style-src 'unsafe-inline'; script-src 'sha256-%2'\"><title>%3</title>"
            u"<style>@media screen{html,body{visibility:hidden}}</style></head>"
            u"<body><h1>%3</h1>%4<script>%5</script></body></html>"_s)
        .arg(QLatin1StringView(kPrintOrigin), QString::fromLatin1(hash), title, body, script)
        .toUtf8();
}

// "ready" waits for the load event, which comes after each image has loaded or failed. Without the
// message bridge the page posts nothing and behaves like one that never gets ready.
const QString kPostReady
    = u"(function(){function post(m){if(window.chrome&&window.chrome.webview)window.chrome.webview.postMessage(m);}"
      u"window.addEventListener('load',function(){post('ready');});"
      u"window.addEventListener('afterprint',function(){post('afterprint');});})();"_s;

class PrintWindowTest : public TempDirTest
{
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        ASSERT_TRUE(kEngineReady);
        // The window linked into this test, whose dialog and timings the test sets.
        PrintWindows() = [](QString *) { return &LinkedPrintWindowApi(); };
        // The first time limits the wait for "ready"; the second is how long a window that has
        // answered stays hidden before it is deleted. Both are short enough to wait for, yet the
        // second leaves time to look at the hidden window.
        PrintPopup::setTimingsForTesting(3000ms, 1500ms);
        owner.setGeometry(40, 30, 640, 480);
        owner.show();
        RegisterPrintChannel(messengers.hostSide(), &owner);
        // Returns at once, as a dialog that does not block: the choice arrives later through
        // `done`. The lambda captures the fixture, so TearDown must replace it before the fixture
        // is destroyed.
        PrintDialog() = [this](QWidget *parent, QPrinter *printer, std::function<void(bool)> done) {
            dialogParents.append(parent);
            pending = std::move(done);
            // The file is chosen before `done` can run, so the printout goes to the PDF and not to
            // a real printer.
            printer->setOutputFormat(QPrinter::PdfFormat);
            printer->setOutputFileName(pdfPath());
            if (answerDialog) {
                // Copied now, because the test may change answerDialog before the timer fires.
                const bool accept = *answerDialog;
                // Even with a delay of zero the answer waits for the event loop, so `done` is not
                // called while the dialog is still being opened. With the window as context, the
                // timer is dropped if the window is deleted first.
                QTimer::singleShot(0, parent, [this, accept] { closeDialog(accept); });
            }
        };
    }
    void TearDown() override
    {
        // Released first, while the replaced dialog and the short timings still apply to a window
        // that may be open.
        ReleasePrintChannel();
        PrintDialog() = &ShowSystemPrintDialog;
        PrintPopup::setTimingsForTesting(0ms, 0ms);
        TempDirTest::TearDown();
    }

    QString pdfPath() const { return path(u"printout.pdf"_s); }

    /// A job folder `name` holding `page` as index.html.
    QString writeJob(const QString &name, const QByteArray &page)
    {
        const QString folder = path(name);
        // The ASSERT macros return without a value, so a function that returns a QString has to
        // use EXPECT.
        EXPECT_TRUE(QDir().mkpath(folder));
        QFile file(folder + u"/index.html"_s);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(page);
        // The file closes as it goes out of scope here, which writes out its buffer before a print
        // can read the page.
        return folder;
    }

    // A complete set of arguments. Tests for bad or missing values change one key of it.
    static QVariantMap printArguments(const QString &folder, const QString &jobName = u"Field notes"_s)
    {
        return {{u"path"_s, folder + u"/index.html"_s}, {u"readRoot"_s, folder}, {u"relPath"_s, u"index.html"_s},
                {u"jobName"_s, jobName},           {u"userDataDir"_s, folder + u"/profile"_s}, {u"dark"_s, false}};
    }

    /// Calls HandlePrintCall straight, counting every answer it gives.
    struct Call {
        // A list and not a flag, so that a second answer to the same call shows up.
        QList<MethodResult> answers;
    };
    // The reply shares ownership of the record, so an answer that comes after the test body has
    // ended, such as during TearDown, still has a live object to write to.
    std::shared_ptr<Call> printHtml(const QVariant &arguments, const QString &method = u"printHtml"_s)
    {
        auto call = std::make_shared<Call>();
        HandlePrintCall(MethodCall{method, arguments}, [call](MethodResult result) { call->answers.append(result); });
        return call;
    }

    bool dialogShown(int count = 1)
    {
        // Counts the dialogs opened since the test began: entries stay in the list when their
        // window is deleted, and only turn null.
        return waitUntil([&] { return dialogParents.size() >= count; }, 60s);
    }

    void closeDialog(bool accept)
    {
        // `pending` is emptied before the callback runs. A second close then does nothing, and a
        // dialog opened from within the callback keeps its own entry.
        if (auto done = std::exchange(pending, nullptr))
            done(accept);
    }

    static QString pdfText(const QString &pdf)
    {
        QProcess tool;
        // The "-" sends the text to standard output. If the tool is missing or takes over 30
        // seconds the result is empty, so a check for some text fails.
        tool.start(u"pdftotext"_s, {pdf, u"-"_s});
        if (!tool.waitForFinished(30000))
            return {};
        return QString::fromUtf8(tool.readAllStandardOutput());
    }

    LocalMessengerPair messengers;
    QWindow owner;
    QList<QPointer<QWidget>> dialogParents;
    std::function<void(bool)> pending;
    // Three states: true accepts the dialog, false cancels it, and empty leaves it open until the
    // test closes it.
    std::optional<bool> answerDialog = true;
};

TEST_F(PrintWindowTest, AFixturePagePrintsToPdfAndAnswersDoneOnce)
{
    const QString folder = writeJob(u"job"_s, fixturePage(u"Field notes from the shore"_s, u"<p>Low tide.</p>"_s,
                                                         kPostReady));
    const auto call = printHtml(printArguments(folder, u"Field notes"_s));
    // The window exists as soon as the call returns, with no wait. It is deleted later on its own,
    // so the test holds it by a pointer that turns null.
    const QPointer<PrintPopup> popup = currentPopup();
    ASSERT_TRUE(popup);
    EXPECT_EQ(popup->windowTitle(), u"Field notes – Print"_s);
    EXPECT_EQ(popup->windowHandle()->transientParent(), &owner);
    // The offscreen screen is smaller than the window: it takes the whole available area.
    const QRect area = owner.screen()->availableGeometry();
    // An available area of 1920 by 1080 would give 1000 by 780; one of 800 by 600 gives 800 by
    // 600.
    EXPECT_EQ(popup->size(), QSize(std::min(1000, area.width()), std::min(780, area.height())));
    EXPECT_EQ(popup->frameGeometry().topLeft(), area.topLeft());

    ASSERT_TRUE(waitUntil([&] { return !call->answers.isEmpty(); }, 60s));
    ASSERT_EQ(call->answers.size(), 1);
    EXPECT_EQ(call->answers.front().kind, MethodResult::Kind::Success);
    EXPECT_EQ(call->answers.front().value.toString(), u"done"_s);
    ASSERT_EQ(dialogParents.size(), 1);
    EXPECT_EQ(dialogParents.front(), popup.data()) << "the dialog opens over the print window";
    EXPECT_TRUE(popup && popup->isHidden()) << "hidden at once after answering";
    // The channel lets go of the window when it answers, not when the window is deleted; that is
    // what lets the next print start during the close delay.
    EXPECT_EQ(CurrentPrintPopup(), nullptr);

    // Read with no further wait, so the answer must not be sent before the PDF is completely
    // written.
    EXPECT_TRUE(pdfText(pdfPath()).contains(u"Field notes from the shore"_s)) << pdfText(pdfPath()).toStdString();
    ASSERT_TRUE(waitUntil([&] { return popup.isNull(); }, 10s)) << "gone after the close delay";
    // Checked again once the window is gone, because deleting it must not send a second answer.
    EXPECT_EQ(call->answers.size(), 1);
}

TEST_F(PrintWindowTest, APageThatNeverGetsReadyFailsToLoad)
{
    // The script is valid and its hash is allowed, so the page itself loads. It just posts
    // nothing, which leaves the 3000 ms limit to end the print.
    const QString folder = writeJob(u"job"_s, fixturePage(u"Silent"_s, {}, u"void 0;"_s));
    const auto call = printHtml(printArguments(folder));
    const QPointer<PrintPopup> popup = currentPopup();
    ASSERT_TRUE(waitUntil([&] { return !call->answers.isEmpty(); }, 30s));
    ASSERT_EQ(call->answers.size(), 1);
    EXPECT_EQ(call->answers.front().code, u"load_failed"_s);
    EXPECT_EQ(call->answers.front().message, u"The note could not be printed"_s);
    EXPECT_TRUE(dialogParents.isEmpty());
    EXPECT_TRUE(waitUntil([&] { return popup.isNull(); }));
}

TEST_F(PrintWindowTest, AMissingPageOrADeadPageProcessFailsToLoad)
{
    // The folder exists but holds no index.html, so it is the page request that fails and not the
    // arguments.
    const QString empty = path(u"empty"_s);
    ASSERT_TRUE(QDir().mkpath(empty));
    const auto missing = printHtml(printArguments(empty));
    ASSERT_TRUE(waitUntil([&] { return !missing->answers.isEmpty(); }, 30s));
    EXPECT_EQ(missing->answers.front().code, u"load_failed"_s);

    // With 60 seconds allowed for "ready" and only 30 seconds of waiting below, the answer can
    // come only from the death of the page process, not from the time limit.
    PrintPopup::setTimingsForTesting(60000ms, 1500ms);
    const QString folder = writeJob(u"job"_s, fixturePage(u"Silent"_s, {}, u"void 0;"_s));
    QVariantMap unnamed = printArguments(folder);
    // Without a job name the title falls back to a fixed one.
    unnamed.remove(u"jobName"_s);
    const auto call = printHtml(unnamed);
    const QPointer<PrintPopup> popup = currentPopup();
    ASSERT_TRUE(popup);
    EXPECT_EQ(popup->windowTitle(), u"Orvane note – Print"_s);
    qint64 pid = 0;
    // The id is 0 until the page process has started, and killing process 0 would signal the
    // test's own process group, so the wait insists on a positive number.
    ASSERT_TRUE(waitUntil([&] { return popup && (pid = popup->page()->renderProcessPid()) > 0; }, 30s));
    ::kill(pid_t(pid), SIGKILL);
    ASSERT_TRUE(waitUntil([&] { return !call->answers.isEmpty(); }, 30s));
    EXPECT_EQ(call->answers.front().code, u"load_failed"_s);
}

TEST_F(PrintWindowTest, ASecondCallIsBusyAndBringsTheOpenWindowForward)
{
    // The dialog stays open, which keeps the first print unfinished for the whole test.
    answerDialog.reset();
    const QString folder = writeJob(u"job"_s, fixturePage(u"First"_s, {}, kPostReady));
    const auto first = printHtml(printArguments(folder));
    const QPointer<PrintPopup> popup = currentPopup();
    ASSERT_TRUE(dialogShown());

    // The focus moves to the owner first. Otherwise the print window might have it already, and
    // the check below would pass without anything being brought forward.
    owner.requestActivate();
    ASSERT_TRUE(waitUntil([&] { return QGuiApplication::focusWindow() == &owner; }));
    const auto second = printHtml(printArguments(folder));
    // No wait comes before this: the refusal must arrive during the call.
    ASSERT_EQ(second->answers.size(), 1);
    EXPECT_EQ(second->answers.front().code, u"busy"_s);
    EXPECT_EQ(second->answers.front().message, u"A print is already open"_s);
    EXPECT_TRUE(waitUntil([&] { return popup && QGuiApplication::focusWindow() == popup->windowHandle(); }))
        << "the open window comes to the front";
    // The refused call must leave the first one open and unanswered.
    EXPECT_TRUE(first->answers.isEmpty());

    // Closing the window is like cancelling the dialog.
    popup->close();
    // Closing answers within close() itself, so again there is no wait.
    ASSERT_EQ(first->answers.size(), 1);
    EXPECT_EQ(first->answers.front().value.toString(), u"done"_s);
    EXPECT_TRUE(waitUntil([&] { return popup.isNull(); }));
    EXPECT_EQ(dialogParents.size(), 1);
}

TEST_F(PrintWindowTest, ANewPrintMayStartWhileTheLastWindowWaitsToClose)
{
    answerDialog = false;
    const QString folder = writeJob(u"job"_s, fixturePage(u"Again"_s, {}, kPostReady));
    const auto first = printHtml(printArguments(folder));
    const QPointer<PrintPopup> firstPopup = currentPopup();
    ASSERT_TRUE(waitUntil([&] { return !first->answers.isEmpty(); }, 60s));
    EXPECT_EQ(first->answers.front().value.toString(), u"done"_s) << "a cancelled dialog is a finished print";
    // Holds only while the 1500 ms close delay is running, which is the period this test is about.
    ASSERT_TRUE(firstPopup) << "still waiting out its close delay";

    const auto second = printHtml(printArguments(folder));
    const QPointer<PrintPopup> secondPopup = currentPopup();
    ASSERT_TRUE(secondPopup);
    EXPECT_NE(secondPopup, firstPopup);
    ASSERT_TRUE(waitUntil([&] { return !second->answers.isEmpty(); }, 60s));
    EXPECT_EQ(second->answers.front().value.toString(), u"done"_s);
    // Each window has its own close delay, and starting the second print must not keep the first
    // window alive.
    EXPECT_TRUE(waitUntil([&] { return firstPopup.isNull() && secondPopup.isNull(); }));
}

TEST_F(PrintWindowTest, BadArgumentsAreRefusedBeforeAnyWindow)
{
    const QString folder = writeJob(u"job"_s, fixturePage(u"Args"_s, {}, kPostReady));
    // Each map differs from a good one in a single key, so the refusal can come only from that
    // key.
    QVariantMap noRelPath = printArguments(folder);
    noRelPath.remove(u"relPath"_s);
    QVariantMap numericRoot = printArguments(folder);
    numericRoot.insert(u"readRoot"_s, 7);
    QVariantMap emptyRoot = printArguments(folder);
    emptyRoot.insert(u"readRoot"_s, QString());
    const struct {
        const char *what;
        QVariant arguments;
    } cases[] = {
        {"no map", QVariant(u"index.html"_s)},
        {"no relPath", noRelPath},
        {"readRoot not text", numericRoot},
        {"empty readRoot", emptyRoot},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.what);
        const auto call = printHtml(row.arguments);
        ASSERT_EQ(call->answers.size(), 1);
        EXPECT_EQ(call->answers.front().code, u"load_failed"_s);
        EXPECT_EQ(call->answers.front().message, u"No page to print"_s);
        // A refused call must leave no window behind, or the next row would be answered "busy".
        EXPECT_EQ(CurrentPrintPopup(), nullptr);
    }
    // The arguments are good here, so the method name alone decides. It is answered as not
    // implemented, not as a failed load.
    const auto other = printHtml(printArguments(folder), u"print"_s);
    ASSERT_EQ(other->answers.size(), 1);
    EXPECT_EQ(other->answers.front().kind, MethodResult::Kind::NotImplemented);
}

TEST_F(PrintWindowTest, ThePageCannotLeadTheWindowAstray)
{
    // Once loaded, before "ready": messages that are not text, an early "afterprint", a link
    // click and a new window; none of them may end the print or move the page.
    const QString script
        = u"(function(){var w=window.chrome.webview;window.addEventListener('load',function(){"
          u"w.postMessage(5);w.postMessage({m:'ready'});w.postMessage('afterprint');"
          u"document.getElementById('away').click();document.getElementById('blank').click();"
          u"setTimeout(function(){w.postMessage('ready');},300);});})();"_s;
    // The dialog is left open so that the address and the state can be read in the middle of the
    // print.
    answerDialog.reset();
    const QString folder = writeJob(
        u"job"_s, fixturePage(u"Links"_s,
                              u"<a id=\"away\" href=\"https://example.org/\">away</a>"
                              u"<a id=\"blank\" target=\"_blank\" href=\"%1/index.html\">blank</a>"_s.arg(
                                  QLatin1StringView(kPrintOrigin)),
                              script));
    const auto call = printHtml(printArguments(folder));
    const QPointer<PrintPopup> popup = currentPopup();
    // The script holds "ready" back for 300 ms, which gives the stray messages and clicks time to
    // act first. Had one of them ended the print, no dialog would open, and the failure text shows
    // the code of the answer.
    ASSERT_TRUE(dialogShown()) << (call->answers.isEmpty() ? "" : call->answers.front().code.toStdString());
    EXPECT_TRUE(call->answers.isEmpty()) << "\"afterprint\" before \"ready\" changes nothing";
    // The click on the outside link must not have replaced the page.
    EXPECT_EQ(popup->page()->url(), QUrl(QLatin1StringView(kPrintOrigin) + u"/index.html"_s));
    EXPECT_EQ(popup->state(), PrintPopup::State::printing);

    closeDialog(true);
    ASSERT_TRUE(waitUntil([&] { return !call->answers.isEmpty(); }, 60s));
    EXPECT_EQ(call->answers.front().value.toString(), u"done"_s);
}

TEST(PrintWindowFolder, OnlyFilesInsideTheJobFolderAreServed)
{
    QTemporaryDir temp;
    const QString job = temp.path() + u"/job"_s;
    ASSERT_TRUE(QDir().mkpath(job + u"/attachments"_s));
    for (const QString &name : {u"/job/index.html"_s, u"/job/attachments/a.png"_s, u"/sentinel.html"_s}) {
        QFile file(temp.path() + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The content does not matter, but the files must exist: the sentinel has to be refused
        // for its place and not because it is missing.
        file.write("x");
    }
    // By its name the link lies inside the job folder; only following it shows that it leads out.
    ASSERT_TRUE(QFile::link(temp.path() + u"/sentinel.html"_s, job + u"/link.html"_s));
    // The temporary folder may itself be reached through a link, so the expected paths are built
    // from the resolved one.
    const QString root = QFileInfo(job).canonicalFilePath();
    const QString origin = QLatin1StringView(kPrintOrigin);
    // An empty `file` means refused. "%61" decodes to "a", so that row finds a.png.
    // "..%2Fsentinel.html" has no real slash until it is decoded, when it becomes
    // "../sentinel.html" and leaves the folder. The "/%2F" row decodes to an absolute path. The
    // last rows are a folder, a missing file, the bare root, another host and another scheme.
    const struct {
        QString url;
        std::optional<QString> file;
    } cases[] = {
        {origin + u"/index.html"_s, root + u"/index.html"_s},
        {origin + u"/attachments/a.png"_s, root + u"/attachments/a.png"_s},
        {origin + u"/attachments/%61.png"_s, root + u"/attachments/a.png"_s},
        {origin + u"/..%2Fsentinel.html"_s, std::nullopt},
        {origin + u"/%2e%2e/sentinel.html"_s, std::nullopt},
        {origin + u"/attachments/..%2F..%2Fsentinel.html"_s, std::nullopt},
        {origin + u"/%2F"_s + QString(temp.path() + u"/sentinel.html"_s).mid(1), std::nullopt},
        {origin + u"//etc/hostname"_s, std::nullopt},
        {origin + u"/link.html"_s, std::nullopt},
        {origin + u"/attachments"_s, std::nullopt},
        {origin + u"/missing.html"_s, std::nullopt},
        {origin + u"/"_s, std::nullopt},
        {u"orvane-print://other/index.html"_s, std::nullopt},
        {u"https://job/index.html"_s, std::nullopt},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.url.toStdString());
        // The folder is passed as it was created, not resolved, so the function has to resolve it
        // before comparing.
        EXPECT_EQ(ResolvePrintRequest(job, QUrl(row.url)), row.file);
    }
}

TEST_F(PrintWindowTest, APageAskingOutsideItsFolderGetsNothing)
{
    // A sentinel image beside the job folder, and one inside it to show that images do load.
    const QByteArray png = QByteArray::fromBase64(
        "iVBORw0KGgoAAAANSUhEUgAAAAgAAAAGCAIAAABxZ0isAAAAEklEQVR4nGNgoBAwjmoYNQQMABSyAAd0Q4HcAAAAAElFTkSuQmCC");
    QFile sentinel(path(u"sentinel.png"_s));
    ASSERT_TRUE(sentinel.open(QIODevice::WriteOnly));
    sentinel.write(png);
    sentinel.close();
    // The adjacent literals form one string, and arg() replaces only the lowest number, "%1". The
    // "%2F" and "%2e" therefore reach the page unchanged.
    const QString body = u"<img id=\"inside\" src=\"inside.png\"><img class=\"out\" src=\"..%2Fsentinel.png\">"
                         u"<img class=\"out\" src=\"%2e%2e/sentinel.png\">"
                         u"<img class=\"out\" src=\"%1\">"_s.arg(QLatin1StringView(kPrintOrigin) + u"/%2F"_s
                                                                  + path(u"sentinel.png"_s).mid(1));
    answerDialog.reset();
    const QString folder = writeJob(u"job"_s, fixturePage(u"Outside"_s, body, kPostReady));
    QFile inside(folder + u"/inside.png"_s);
    ASSERT_TRUE(inside.open(QIODevice::WriteOnly));
    inside.write(png);
    // Closed before the print starts, so that the page does not find a file that is still empty.
    inside.close();

    const auto call = printHtml(printArguments(folder));
    const QPointer<PrintPopup> popup = currentPopup();
    ASSERT_TRUE(dialogShown());
    // Shared with the script's callback, which may still arrive after a failed wait has ended the
    // test.
    auto widths = std::make_shared<QString>();
    ASSERT_TRUE(waitUntil(
        [&] {
            popup->page()->runJavaScript(
                u"document.getElementById('inside').naturalWidth+':'+Array.from(document.querySelectorAll('img.out'))"
                u".map(function(i){return i.naturalWidth;}).join(',')"_s,
                [widths](const QVariant &value) { *widths = value.toString(); });
            // The script's result comes through the event loop, so the loop must run between the
            // question and the check. Each round asks again until a value has arrived.
            QTest::qWait(50);
            return !widths->isEmpty();
        },
        30s));
    // An image that failed to load has a width of 0. The 8 from the inside image shows that images
    // can load here; without it three zeros would prove nothing.
    EXPECT_EQ(*widths, u"8:0,0,0"_s);
    closeDialog(false);
    ASSERT_TRUE(waitUntil([&] { return !call->answers.isEmpty(); }, 30s));
}

} // namespace
