/*
 * Works out the folder and file paths of the language models from a set of candidate folders. The
 * functions only join text and do not touch the disk, so callers can pass their own roots in place
 * of the system's.
 */
#include "core/pipeline/model_paths.h"

#include <QDir>
#include <QStandardPaths>

namespace orvane {

using namespace Qt::Literals::StringLiterals;

namespace {
// The profile's counterpart of Windows' "AppData\Local".
constexpr char16_t kProfileLocalData[] = u"/.local/share";
} // namespace

LlmFolderRoots LlmFolderRoots::system()
{
    return LlmFolderRoots{
        QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation),
        QDir::homePath(),
        QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation),
    };
}

QString desktopLlmDir(const LlmFolderRoots &roots)
{
    // The first non-empty root wins. With only a profile of "/home/user" set, the result is
    // "/home/user/.local/share/litert_lm".
    QString base = roots.localAppData;
    if (base.isEmpty() && !roots.userProfile.isEmpty())
        base = roots.userProfile + QString::fromUtf16(kProfileLocalData);
    if (base.isEmpty())
        base = roots.supportDir;
    return base + u'/' + QString::fromUtf16(kLlmRuntimeFolderName);
}

QString desktopLlmPath(const QString &fileName, const LlmFolderRoots &roots)
{
    return desktopLlmDir(roots) + u'/' + fileName;
}

} // namespace orvane
