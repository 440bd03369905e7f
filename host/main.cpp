#include "app_identity.h"
#include "app_loader.h"
#include "host_run.h"
#include "print/print_web_engine.h"

#include <QApplication>
#include <QSettings>

int main(int argc, char *argv[])
{
    // The print window's browser engine must know its URL scheme before the application exists.
    orvane::PreparePrintWebEngine();
    // Widgets, not just Gui: the print window and its dialog need them. The app reads the
    // start-up arguments from QCoreApplication::arguments(), as they were given.
    QApplication app(argc, argv);
    orvane::SetApplicationIdentity();

    QSettings placement(QStringLiteral("Quarnby"), QStringLiteral("Orvane"));
    return orvane::RunHost(orvane::AppLoader::defaultLibraryPath(), &placement);
}
