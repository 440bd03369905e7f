// Screenshot tool of the UI test kit: shows one screen prepared by a named fixture and saves
// the window as a PNG.
//
//   ui_shot --fixture NAME [--route LOC] [--size WxH] [--theme light|dark] --out FILE.png
//
// It runs on the offscreen platform by default, and under `xvfb-run -a` with QT_QPA_PLATFORM=xcb.

#include "core/app/theme_mode.h"
#include "support/ui/ui_scene.h"

#include <QCommandLineParser>
#include <QGuiApplication>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QSGRendererInterface>

#include <cstdio>

using namespace orvane;
using namespace orvane::test;

#if defined(__SANITIZE_ADDRESS__)
// As in the test main: leak reports at exit would be Qt's process-lifetime allocations (the image
// cache of the icons among them), and would fail the tests that run this tool.
extern "C" const char *__asan_default_options()
{
    return "detect_leaks=0";
}
#endif

namespace {

int fail(const QString &message)
{
    std::fprintf(stderr, "ui_shot: %s\n", qPrintable(message));
    return 1;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("Orvane"));
    QGuiApplication::setOrganizationName(QStringLiteral("Quarnby"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Saves a screen of the app, prepared by a fixture, as a PNG."));
    parser.addHelpOption();
    const QCommandLineOption fixtureOption(QStringLiteral("fixture"),
                                           QStringLiteral("The fixture that prepares the screen."),
                                           QStringLiteral("NAME"));
    const QCommandLineOption routeOption(QStringLiteral("route"), QStringLiteral("Show this location of the app."),
                                         QStringLiteral("LOC"));
    const QCommandLineOption sizeOption(QStringLiteral("size"), QStringLiteral("Window size in logical pixels."),
                                        QStringLiteral("WxH"), QStringLiteral("1000x700"));
    const QCommandLineOption themeOption(QStringLiteral("theme"), QStringLiteral("Stored theme mode: light or dark."),
                                         QStringLiteral("light|dark"));
    const QCommandLineOption outOption(QStringLiteral("out"), QStringLiteral("The PNG file to write."),
                                       QStringLiteral("FILE.png"));
    parser.addOptions({fixtureOption, routeOption, sizeOption, themeOption, outOption});
    parser.process(app);

    if (!parser.isSet(fixtureOption) || !parser.isSet(outOption))
        return fail(QStringLiteral("--fixture and --out are required"));

    UiSceneOptions options;
    options.fixture = parser.value(fixtureOption);
    options.route = parser.value(routeOption);
    const auto size = QRegularExpression(QStringLiteral("^(\\d+)x(\\d+)$")).match(parser.value(sizeOption));
    if (!size.hasMatch() || size.captured(1).toInt() <= 0 || size.captured(2).toInt() <= 0)
        return fail(QStringLiteral("--size must look like 1000x700"));
    options.size = QSize(size.captured(1).toInt(), size.captured(2).toInt());
    if (parser.isSet(themeOption)) {
        const QString theme = parser.value(themeOption);
        if (theme == QLatin1String("light"))
            options.theme = ThemeMode::light;
        else if (theme == QLatin1String("dark"))
            options.theme = ThemeMode::dark;
        else
            return fail(QStringLiteral("--theme must be light or dark"));
    }

    UiScene scene;
    if (!scene.open(options))
        return fail(scene.error());
    const QImage image = scene.harness().grab();
    if (image.isNull())
        return fail(QStringLiteral("The window could not be grabbed"));
    const QString out = parser.value(outOption);
    if (!image.save(out, "PNG"))
        return fail(QStringLiteral("Cannot write %1").arg(out));
    return 0;
}
