#pragma once

// Where the application keeps its files. Every path is the platform folder joined with "/" and a
// fixed name. None of these functions creates anything, except privateTempDir, which must exist
// with its owner and mode checked before anything is put in it: the writer of a file creates its
// folder.
//
// The platform folders are:
// - data: QStandardPaths::AppLocalDataLocation (the database, attachments, recordings, caches);
// - support: QStandardPaths::AppConfigLocation (the event log and the preference file);
// - temporary: QStandardPaths::CacheLocation + "/tmp", this user's own (print jobs, and later
//   backup and export files). The system's shared temporary folder is never used: another
//   account of the machine could put a link or a folder of its own where ours is expected.

#include "platform/errors/message_exception.h"

#include <QString>

namespace orvane {

/// Thrown when the platform cannot name one of its folders, so that no path is ever built on an
/// empty root (which would land in the filesystem's root folder).
class AppFolderException : public MessageException
{
public:
    using MessageException::MessageException;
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
/// privateTempDir + "/orvane_print": one subfolder per print job. Creates the private temporary
/// folder (not the print folder) and throws as privateTempDir does.
QString printJobsDir();
/// The application support folder: the event log and the preference file.
QString appSupportDir();
/// appSupportDir + "/preferences.json": the preference store's file.
QString preferencesFilePath();
/// This user's own temporary folder: the cache folder + "/tmp". Created when missing with mode
/// 0700 (its parents as the umask says); an existing one must be a real folder, not a link, owned
/// by this user, and is narrowed to 0700 when it is wider. Throws AppFolderException when it
/// cannot be named, created or trusted.
QString privateTempDir();

/// Test hooks for the platform folders.
class AppFolders
{
public:
    /// Makes the functions above use these roots instead of the platform's folders;
    /// `privateTemp` is privateTempDir itself (still created and checked).
    static void setRootsForTesting(const QString &data, const QString &support, const QString &privateTemp);
    /// Goes back to the platform's folders.
    static void resetRootsForTesting();
};

} // namespace orvane
