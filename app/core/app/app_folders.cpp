/*
 * Builds the application's paths from three roots, which come from the platform or from the test
 * override. Most functions only join strings and leave the disk alone. The private temporary
 * folder is the exception: it goes through ensurePrivateFolder on each request, and the print
 * folder path is built on the result, so it fails in the same cases.
 */
#include "core/app/app_folders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>
#include <optional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orvane {

namespace {

struct Roots {
    QString data;
    QString support;
    QString privateTemp;
};

// Only tests set this, before the code under test runs; the app reads the platform folders.
std::optional<Roots> &testRoots()
{
    static std::optional<Roots> roots;
    return roots;
}

// QStandardPaths answers with an empty string when it cannot determine a location. Throwing here
// stops the callers before they append their suffix. Test roots do not pass through this check.
QString nonEmpty(QString path, const QString &what)
{
    if (path.isEmpty())
        throw AppFolderException(QStringLiteral("The system did not name the %1 folder.").arg(what));
    return path;
}

// Owns one open descriptor and closes it on every way out, including the exceptions thrown by
// refuseFolder. Copying is disabled because two owners would close the same number twice. A
// negative value marks a failed open and is left alone.
class FileDescriptor
{
public:
    explicit FileDescriptor(int fd)
        : m_fd(fd)
    {
    }
    FileDescriptor(const FileDescriptor &) = delete;
    FileDescriptor &operator=(const FileDescriptor &) = delete;
    ~FileDescriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    int get() const { return m_fd; }

private:
    int m_fd;
};

[[noreturn]] void refuseFolder(const QString &path, const QString &reason)
{
    throw AppFolderException(QStringLiteral("Cannot use the temporary folder %1: %2").arg(path, reason));
}

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Makes `path` a folder that only this user can enter. The checks run on the folder as opened,
// with O_NOFOLLOW refusing a link in its place. Its parent is this user's own cache folder, which
// no other account can write, so the folder cannot be swapped after the check.
QString ensurePrivateFolder(const QString &path)
{
    // For "/home/u/.cache/orvane/tmp" this is "/home/u/.cache/orvane". Only the last folder is
    // made by mkdir below, which sets its mode at creation.
    const QString parent = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(parent))
        refuseFolder(path, QStringLiteral("its parent folder cannot be created"));
    const QByteArray native = QFile::encodeName(path);
    // EEXIST is no failure: the folder may come from an earlier run or from another process just
    // now. The checks below then decide whether it can be used.
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
        refuseFolder(path, systemError(errno));
    const FileDescriptor folder(::open(native.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (folder.get() < 0) {
        // Saved at once, because building the messages may call functions that overwrite errno.
        const int error = errno;
        if (error == ELOOP || error == ENOTDIR)
            refuseFolder(path, QStringLiteral("it is a link or not a folder"));
        refuseFolder(path, systemError(error));
    }
    struct stat status {};
    // Asks about the open descriptor instead of the path, so owner and mode belong to the very
    // folder that was opened.
    if (::fstat(folder.get(), &status) != 0)
        refuseFolder(path, systemError(errno));
    if (status.st_uid != ::geteuid())
        refuseFolder(path, QStringLiteral("it belongs to another user"));
    // Any group or other bit triggers the change: 0755 & 077 leaves 055, so the mode becomes 0700,
    // while 0700 leaves 0 and is not touched.
    if ((status.st_mode & 077) != 0 && ::fchmod(folder.get(), 0700) != 0)
        refuseFolder(path, systemError(errno));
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

// The extension comes without its dot: id "a1" and extension "png" give "a1.png" in the
// attachments folder.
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
    return privateTempDir() + QStringLiteral("/orvane_print");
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

// Nothing is cached, so a folder deleted during the run is created again at the next call.
QString privateTempDir()
{
    if (testRoots())
        return ensurePrivateFolder(testRoots()->privateTemp);
    return ensurePrivateFolder(
        nonEmpty(QStandardPaths::writableLocation(QStandardPaths::CacheLocation), QStringLiteral("cache"))
        + QStringLiteral("/tmp"));
}

void AppFolders::setRootsForTesting(const QString &data, const QString &support, const QString &privateTemp)
{
    testRoots() = Roots{data, support, privateTemp};
}

void AppFolders::resetRootsForTesting()
{
    testRoots().reset();
}

} // namespace orvane
