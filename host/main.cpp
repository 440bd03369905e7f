#include "app_loader.h"

#include "platform/channels/binary_messenger.h"

#include <QApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>

#include <cstdio>

int main(int argc, char *argv[])
{
    // Widgets, not just Gui: the print window and its dialog need them.
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Orvane"));
    QApplication::setOrganizationName(QStringLiteral("Quarnby"));

    orvane::LocalMessengerPair messengers;
    QQmlApplicationEngine engine;
    orvane::AppLoader loader;
    const int rc = loader.start(orvane::AppLoader::defaultLibraryPath(), &engine, messengers.appSide());
    if (rc != 0) {
        std::fprintf(stderr, "orvane: the application could not start: %s\n",
                     qPrintable(loader.errorString().isEmpty() ? QStringLiteral("no root view") : loader.errorString()));
        return 1;
    }
    auto *window = engine.rootObjects().isEmpty() ? nullptr : qobject_cast<QQuickWindow *>(engine.rootObjects().constFirst());
    if (!window)
        return 1;
    window->setGeometry(10, 10, 1280, 720);
    window->show();
    return QApplication::exec();
}
