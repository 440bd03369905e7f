#pragma once

// Where the application keeps its files. Every path is the platform folder joined with "/" and a
// fixed name. None of these functions creates anything: the writer of a file creates its folder.
//
// The platform folders are:
// - data: QStandardPaths::AppLocalDataLocation (the database, attachments, recordings, caches);
// - support: QStandardPaths::AppConfigLocation (the event log and the preference file);
// - temporary: QDir::tempPath() (print jobs).

#include <QByteArray>
#include <QString>

#include <exception>

namespace orvane {

/// Thrown when the platform cannot name one of its folders, so that no path is ever built on an
/// empty root (which would land in the filesystem's root folder).
class AppFolderException : public std::exception
{
public:
    explicit AppFolderException(QString message)
        : m_message(std::move(message))
        , m_utf8(m_message.toUtf8())
    {
    }
    /// What went wrong.
    QString message() const { return m_message; }
    const char *what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QByteArray m_utf8;
};

/// The application data folder: the database files and the folders below.
QString appDataDir();
/// appDataDir + "/attachments": attachment files named by attachment id and extension.
QString attachmentsDir();
/// attachmentsDir + "/" + id + "." + extension.
QString attachmentFilePath(const QString &id, const QString &extension);
/// appDataDir + "/audio": the recordings kept with notes.
QString audioDir();
/// appDataDir + "/audio/pending": raw capture audio not yet processed.
QString pendingAudioDir();
/// appDataDir + "/audio_cache": recordings restored from the account's backup.
QString audioCacheDir();
/// appDataDir + "/image_cache".
QString imageCacheDir();
/// The temporary folder + "/orvane_print": one subfolder per print job.
QString printJobsDir();
/// The application support folder: the event log and the preference file.
QString appSupportDir();
/// appSupportDir + "/preferences.json": the preference store's file.
QString preferencesFilePath();
/// The platform's temporary folder.
QString appTempDir();

/// Test hooks for the platform folders.
class AppFolders
{
public:
    /// Makes the functions above use these roots instead of the platform's folders.
    static void setRootsForTesting(const QString &data, const QString &support, const QString &temp);
    /// Goes back to the platform's folders.
    static void resetRootsForTesting();
};

} // namespace orvane
