// The host program's start, as host/main.cpp runs it, up to its first frame: the project side of
// the start-up row. Takes the path of libapp.so.

#include "channels/print_channel.h"
#include "host_run.h"
#include "probe_report.h"
#include "window/engine_window.h"

#include <QApplication>
#include <QSettings>

#include <cstdio>

int main(int argc, char *argv[])
{
    orvane::PrepareForPrintWindows();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Orvane"));
    QApplication::setOrganizationName(QStringLiteral("Quarnby"));
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <libapp.so>\n", argv[0]);
        return 2;
    }
    QSettings placement(QStringLiteral("Quarnby"), QStringLiteral("Orvane"));
    QString error;
    const auto window = orvane::OpenMainWindow(QString::fromLocal8Bit(argv[1]), &placement, &error);
    if (!window) {
        std::fprintf(stderr, "the app did not start: %s\n", error.toLocal8Bit().constData());
        return 1;
    }
    orvane::bench::reportFirstFrame(window->window());
    return QApplication::exec();
}
