#include "core/app/app_folders.h"

#include <QDir>
#include <QStandardPaths>

#include <optional>

namespace orvane {

namespace {

struct Roots {
    QString data;
    QString support;
    QString temp;
};

// Only tests set this, before the code under test runs; the app reads the platform folders.
std::optional<Roots> &testRoots()
{
    static std::optional<Roots> roots;
    return roots;
}

QString nonEmpty(QString path, const QString &what)
{
    if (path.isEmpty())
        throw AppFolderException(QStringLiteral("The system did not name the %1 folder.").arg(what));
    return path;
}

} // namespace

QString appDataDir()
{
    if (testRoots())
        return testRoots()->data;
    return nonEmpty(QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation),
                    QStringLiteral("application data"));
}

QString attachmentsDir()
{
    return appDataDir() + QStringLiteral("/attachments");
}

QString attachmentFilePath(const QString &id, const QString &extension)
{
    return attachmentsDir() + QLatin1Char('/') + id + QLatin1Char('.') + extension;
}

QString audioDir()
{
    return appDataDir() + QStringLiteral("/audio");
}

QString pendingAudioDir()
{
    return audioDir() + QStringLiteral("/pending");
}

QString audioCacheDir()
{
    return appDataDir() + QStringLiteral("/audio_cache");
}

QString imageCacheDir()
{
    return appDataDir() + QStringLiteral("/image_cache");
}

QString printJobsDir()
{
    return appTempDir() + QStringLiteral("/orvane_print");
}

QString appSupportDir()
{
    if (testRoots())
        return testRoots()->support;
    return nonEmpty(QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation),
                    QStringLiteral("application support"));
}

QString preferencesFilePath()
{
    return appSupportDir() + QStringLiteral("/preferences.json");
}

QString appTempDir()
{
    if (testRoots())
        return testRoots()->temp;
    return nonEmpty(QDir::tempPath(), QStringLiteral("temporary"));
}

void AppFolders::setRootsForTesting(const QString &data, const QString &support, const QString &temp)
{
    testRoots() = Roots{data, support, temp};
}

void AppFolders::resetRootsForTesting()
{
    testRoots().reset();
}

} // namespace orvane
