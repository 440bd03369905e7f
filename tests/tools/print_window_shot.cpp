// Screenshot tool of the print window: prints a fixture note through the host's print channel and
// saves the window as a PNG at the moment its print dialog would open, then cancels.
//
//   print_window_shot [--theme light|dark] --out FILE.png [--pdf FILE.pdf]
//
// With --pdf it then prints the page into that file instead of cancelling, to show the printout.
//
// Run it under `xvfb-run -a` with QT_QPA_PLATFORM=xcb, so that the screen has room for the window.

#include "channels/print_channel.h"
#include "core/print/note_print_html.h"
#include "core/print/print_fonts.h"
#include "print/print_dialog.h"
#include "print/print_popup.h"
#include "print/print_window_api.h"
#include "support/sync_wait.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QFile>
#include <QPrinter>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>

#include <cstdio>

#include <unistd.h>

using namespace orvane;
using namespace Qt::StringLiterals;

#if defined(__SANITIZE_ADDRESS__)
// As in the print window's tests: the packaged browser engine trips the new/delete size check
// when a page closes, and leak reports at exit would be Qt's own.
extern "C" const char *__asan_default_options()
{
    return "detect_leaks=0:new_delete_type_mismatch=0";
}
#endif

namespace {

int fail(const QString &message)
{
    std::fprintf(stderr, "print_window_shot: %s\n", qPrintable(message));
    return 1;
}

PrintableNote fixtureNote()
{
    PrintableNote note;
    note.kicker = u"Field notes · Shore walks"_s;
    note.title = u"A morning on the north shore"_s;
    note.meta = u"Mar 14"_s;
    note.summary = {u"A six-kilometre walk at low tide."_s, u"Oystercatchers on the sandbar."_s};
    note.blocks = {
        NoteBlock{QString(), NoteBlockType::heading, u"The walk"_s, 0},
        NoteBlock{QString(), NoteBlockType::paragraph, u"The tide was out by eight, so the **sandbar** was dry."_s, 0},
        NoteBlock{QString(), NoteBlockType::bullet, u"Bring the long lens next time"_s, 0},
    };
    return note;
}

} // namespace

int main(int argc, char **argv)
{
    if (::geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    PrepareForPrintWindows();
    QApplication app(argc, argv);
    PrintWindows() = [](QString *) { return &LinkedPrintWindowApi(); };

    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption themeOption(u"theme"_s, u"The app's theme: light or dark."_s, u"THEME"_s, u"light"_s);
    const QCommandLineOption outOption(u"out"_s, u"The PNG file to write."_s, u"FILE"_s);
    const QCommandLineOption pdfOption(u"pdf"_s, u"Print into this PDF file after the shot."_s, u"FILE"_s);
    parser.addOptions({themeOption, outOption, pdfOption});
    parser.process(app);
    if (!parser.isSet(outOption))
        return fail(u"--out is required"_s);
    const bool dark = parser.value(themeOption) == u"dark";

    QTemporaryDir folder;
    PrintResources resources;
    resources.fontCss = orvane::test::syncWait(_fontFaces());
    QFile page(folder.filePath(u"index.html"_s));
    if (!page.open(QIODevice::WriteOnly))
        return fail(u"cannot write the page"_s);
    page.write(buildNotePrintHtml(fixtureNote(), resources).toUtf8());
    page.close();

    QWindow owner;
    owner.setGeometry(10, 10, 1280, 720);
    owner.show();
    LocalMessengerPair messengers;
    RegisterPrintChannel(messengers.hostSide(), &owner);

    int status = 1;
    PrintDialog() = [&](QWidget *parent, QPrinter *printer, std::function<void(bool)> done) {
        if (parser.isSet(pdfOption)) {
            printer->setOutputFormat(QPrinter::PdfFormat);
            printer->setOutputFileName(parser.value(pdfOption));
        }
        // Let the window paint once more, then take it as the user sees it behind the dialog.
        QTimer::singleShot(500, parent, [&, parent, done] {
            // From the screen, as shown: asking the widgets to render again could wait on the
            // browser's own compositor.
            QWidget *window = parent->window();
            const QImage shot = window->screen()->grabWindow(window->winId()).toImage();
            status = shot.save(parser.value(outOption)) ? 0 : fail(u"cannot save the PNG"_s);
            done(parser.isSet(pdfOption));
        });
    };
    HandlePrintCall(MethodCall{u"printHtml"_s,
                               QVariantMap{{u"readRoot"_s, folder.path()},
                                           {u"relPath"_s, u"index.html"_s},
                                           {u"jobName"_s, fixtureNote().title},
                                           {u"dark"_s, dark}}},
                    [&](MethodResult result) {
                        if (result.kind != MethodResult::Kind::Success)
                            status = fail(u"the print failed: "_s + result.code);
                        QTimer::singleShot(0, &app, &QCoreApplication::quit);
                    });
    QTimer::singleShot(60000, &app, [&] { status = fail(u"no answer within a minute"_s); app.quit(); });
    app.exec();
    ReleasePrintChannel();
    return status;
}
