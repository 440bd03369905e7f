#include "print/print_web_engine.h"

#include "core/print/print_origin.h"

#include <QFileInfo>
#include <QLibraryInfo>
#include <QWebEngineUrlScheme>

namespace orvane {

namespace {
bool g_prepared = false;
} // namespace

void PreparePrintWebEngine()
{
    if (g_prepared)
        return;
    g_prepared = true;
    QWebEngineUrlScheme scheme(kPrintScheme);
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    scheme.setFlags(QWebEngineUrlScheme::SecureScheme);
    QWebEngineUrlScheme::registerScheme(scheme);
}

bool PrintWebEngineAvailable()
{
    if (QWebEngineUrlScheme::schemeByName(kPrintScheme).name().isEmpty())
        return false;
    // The engine runs its pages in a helper program of its own, packaged apart from the library.
    QString helper = qEnvironmentVariable("QTWEBENGINEPROCESS_PATH");
    if (helper.isEmpty())
        helper = QLibraryInfo::path(QLibraryInfo::LibraryExecutablesPath) + QStringLiteral("/QtWebEngineProcess");
    const QFileInfo info(helper);
    return info.isFile() && info.isExecutable();
}

} // namespace orvane
