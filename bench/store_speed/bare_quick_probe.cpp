// A bare Qt Quick window with one rectangle, up to its first frame: the peer of the start-up row.

#include "probe_report.h"

#include <QGuiApplication>
#include <QQuickView>

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    QQuickView view;
    view.setSource(QUrl(QStringLiteral("qrc:/bench/BareWindow.qml")));
    view.resize(1280, 720);
    view.show();
    orvane::bench::reportFirstFrame(&view);
    return QGuiApplication::exec();
}
