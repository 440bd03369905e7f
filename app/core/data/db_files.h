#pragma once

// The file steps of opening the note database with recovery. A database set is the main file and
// its two companions, the main name with "-wal" and with "-shm" appended. A set that this
// installation cannot decrypt is never deleted: it is parked under the other install kind's name
// (orvane.db.msix-parked, orvane.db.portable-parked) or set aside under the name + ".unreadable-"
// + epoch milliseconds. All steps are synchronous file-system calls.

#include "core/app/install_kind.h"
#include "platform/errors/message_exception.h"

#include <QString>

#include <exception>

namespace orvane {

/// A database set could not be moved. The open stops here rather than start an empty library
/// over it or beside it; nothing was deleted.
class DbFileMoveException : public MessageException
{
public:
    using MessageException::MessageException;
};

/// `path` + "." + the kind's name + "-parked".
QString _parkedDbPath(const QString &path, InstallKind kind);

/// Moves each existing file of the set at `source` (main, "-wal", "-shm", in this order) to the
/// same ending at `target`. When a rename fails, the files already moved go back and
/// DbFileMoveException is thrown.
void _renameDbSet(const QString &source, const QString &target);

/// Parks the set at `path` under `kind`'s parked name: a set already parked there is first set
/// aside (_backupUnreadableDb), then the set at `path` moves there (_renameDbSet). Throws
/// DbFileMoveException.
void _parkDb(const QString &path, InstallKind kind);

/// Sets the set at `path` aside under `path` + ".unreadable-" + the current epoch milliseconds,
/// each companion keeping its "-wal" or "-shm" after the number (_renameDbSet). Throws
/// DbFileMoveException; the set is never deleted instead.
void _backupUnreadableDb(const QString &path);

/// Whether `error` says that the file is not a database this key opens: its text contains "file
/// is not a database", "(code 26)" or "sqlite_error: 26" (in any case), or it is an SqlException
/// with SQLite's SQLITE_NOTADB.
bool _isNotADatabase(const std::exception_ptr &error);

} // namespace orvane
