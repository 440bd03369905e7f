// The printable page in a real browser engine: every embedded font face loads under the page's
// security policy, the page's own script runs (its digest matches), images load from the print
// origin, and the script drops the drop cap of a one-line opening paragraph.

#include "core/print/note_print_html.h"
#include "core/print/print_fonts.h"
#include "core/print/print_origin.h"
#include "support/sync_wait.h"
#include "support/temp_dir_fixture.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>
#include <QWebEngineView>

#include <gtest/gtest.h>

#include <memory>

using namespace orvane;
using orvane::test::syncWait;
using namespace Qt::StringLiterals;

#if defined(__SANITIZE_ADDRESS__)
// The packaged browser engine deletes some of its own objects through a base of another size
// when a page closes; that is no fault of ours, and the report would end the test.
extern "C" const char *__asan_default_options()
{
    return "detect_leaks=0:new_delete_type_mismatch=0";
}
#endif

namespace {

// Before the application object exists: the browser's sandbox cannot run here (tests run as root
// in a container), and the print scheme must be known to the engine from its start.
const bool kEngineReady = [] {
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QWebEngineUrlScheme scheme(kPrintScheme);
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    scheme.setFlags(QWebEngineUrlScheme::SecureScheme);
    QWebEngineUrlScheme::registerScheme(scheme);
    return true;
}();

// Serves one folder at the print origin, as the print window does.
class FolderSchemeHandler : public QWebEngineUrlSchemeHandler
{
public:
    explicit FolderSchemeHandler(QString root)
        : m_root(std::move(root))
    {
    }

    void requestStarted(QWebEngineUrlRequestJob *job) override
    {
        const QString relative = job->requestUrl().path();
        if (job->requestUrl().host() != QLatin1StringView(kPrintHost) || relative.contains(u".."_s)) {
            job->fail(QWebEngineUrlRequestJob::UrlInvalid);
            return;
        }
        QFile file(m_root + relative);
        if (!file.open(QIODevice::ReadOnly)) {
            job->fail(QWebEngineUrlRequestJob::UrlNotFound);
            return;
        }
        auto *buffer = new QBuffer(job);
        buffer->setData(file.readAll());
        job->reply(relative.endsWith(u".png"_s) ? "image/png" : "text/html", buffer);
    }

private:
    QString m_root;
};

class PrintFontsInBrowser : public orvane::test::TempDirTest
{
protected:
    // The value of `expression`, a JSON text the page computes, once it is no longer empty.
    QJsonValue waitForJson(QWebEnginePage &page, const QString &expression)
    {
        // Shared: an answer may still arrive after this returns.
        const auto result = std::make_shared<QString>();
        const bool ok = QTest::qWaitFor(
            [&] {
                page.runJavaScript(expression, [result](const QVariant &value) { *result = value.toString(); });
                QTest::qWait(50);
                return !result->isEmpty();
            },
            60000);
        EXPECT_TRUE(ok) << "no answer to " << expression.toStdString();
        return QJsonDocument::fromJson(u"[%1]"_s.arg(*result).toUtf8()).array().at(0);
    }
};

} // namespace

TEST_F(PrintFontsInBrowser, EveryFaceLoadsAndThePageGetsReady)
{
    ASSERT_TRUE(kEngineReady);
    const QString image = u"attachments/0123456789abcdef0123456789abcdef.png"_s;
    ASSERT_TRUE(QDir(dir()).mkpath(u"attachments"_s));
    QImage pixels(8, 6, QImage::Format_RGB32);
    pixels.fill(Qt::darkCyan);
    ASSERT_TRUE(pixels.save(path(image)));

    PrintableNote note;
    note.kicker = u"Work"_s;
    note.title = u"Fonts"_s;
    note.meta = u"Mar 4"_s;
    note.dropCap = true;
    note.blocks = {
        NoteBlock{QString(), NoteBlockType::paragraph, u"Short."_s, 0},
        NoteBlock{QString(), NoteBlockType::paragraph, u"![pixels](%1) *italic* **bold** `code`"_s.arg(image), 0},
    };
    PrintResources resources;
    resources.fontCss = syncWait(_fontFaces());
    resources.images.insert(image, image);
    QFile page(path(u"index.html"_s));
    ASSERT_TRUE(page.open(QIODevice::WriteOnly));
    page.write(buildNotePrintHtml(note, resources).toUtf8());
    page.close();

    QWebEngineProfile profile;
    FolderSchemeHandler handler(dir());
    profile.installUrlSchemeHandler(kPrintScheme, &handler);
    QWebEngineView view;
    auto *webPage = new QWebEnginePage(&profile, &view);
    view.setPage(webPage);
    view.resize(900, 700);
    view.show();
    bool loaded = false;
    bool finished = false;
    QObject::connect(webPage, &QWebEnginePage::loadFinished, [&](bool ok) {
        loaded = ok;
        finished = true;
    });
    view.load(QUrl(QLatin1StringView(kPrintOrigin) + u"/index.html"_s));
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished; }, 60000));
    ASSERT_TRUE(loaded);

    EXPECT_EQ(waitForJson(*webPage, u"window.__orvaneReady === true ? 'true' : ''"_s), QJsonValue(true))
        << "the page's script ran under its policy";

    const QJsonValue faces = waitForJson(
        *webPage,
        u"(function(){if(!window.__faces){window.__faces='';Promise.allSettled(Array.from(document.fonts).map("
        u"function(f){return f.load();})).then(function(){window.__faces=JSON.stringify(Array.from(document.fonts)"
        u".map(function(f){return {family:f.family,weight:f.weight,style:f.style,status:f.status};}));});}"
        u"return window.__faces;})()"_s);
    const QJsonArray list = faces.toArray();
    ASSERT_EQ(list.size(), 10) << QJsonDocument(list).toJson().toStdString();
    for (const QJsonValue &face : list) {
        EXPECT_EQ(face[u"status"_s].toString(), u"loaded"_s)
            << QJsonDocument(face.toObject()).toJson(QJsonDocument::Compact).toStdString();
    }

    EXPECT_EQ(waitForJson(*webPage, u"JSON.stringify(document.querySelector('img.img').naturalWidth)"_s).toInt(), 8)
        << "the image loads from the print origin";
    EXPECT_EQ(waitForJson(*webPage, u"JSON.stringify(document.querySelectorAll('p.dropcap').length)"_s).toInt(), 0)
        << "a one-line opening paragraph loses its drop cap";
}
