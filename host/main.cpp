#include "app_identity.h"
#include "app_loader.h"
#include "channels/print_channel.h"
#include "host_run.h"

#include <QApplication>
#include <QSettings>

int main(int argc, char *argv[])
{
    // The print window's browser engine is opened at the first print; what it needs of the
    // application object must be asked for before that exists.
    orvane::PrepareForPrintWindows();
    // Widgets, not just Gui: the print window and its dialog need them. The app reads the
    // start-up arguments from QCoreApplication::arguments(), as they were given.
    QApplication app(argc, argv);
    orvane::SetApplicationIdentity();

    QSettings placement(QStringLiteral("Quarnby"), QStringLiteral("Orvane"));
    return orvane::RunHost(orvane::AppLoader::defaultLibraryPath(), &placement);
}
