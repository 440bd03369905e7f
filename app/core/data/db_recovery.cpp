/*
 * Opens the library in up to three attempts, moving whole file sets between them. While a later
 * step can still recover, tryOpen hands the failure back as a value; the last attempt goes through
 * openOrThrow, whose error reaches the caller. Each move must finish before the next open, because
 * opening a vacant path creates an empty library there.
 */
#include "core/data/db_recovery.h"

#include "core/data/db_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <exception>
#include <optional>

namespace orvane {

namespace {

struct OpenAttempt {
    std::unique_ptr<OrvaneDatabase> database;
    std::exception_ptr error;
};

QCoro::Task<OpenAttempt> tryOpen(QString key, QString nodeId, QString path)
{
    OpenAttempt attempt;
    try {
        auto opening = OrvaneDatabase::open(std::move(key), std::move(nodeId), std::move(path));
        attempt.database = co_await opening;
    } catch (...) {
        attempt.error = std::current_exception();
    }
    co_return attempt;
}

QCoro::Task<std::unique_ptr<OrvaneDatabase>> openOrThrow(QString key, QString nodeId, QString path)
{
    auto opening = OrvaneDatabase::open(std::move(key), std::move(nodeId), std::move(path));
    co_return co_await opening;
}

} // namespace

QCoro::Task<std::unique_ptr<OrvaneDatabase>> openDbWithRecovery(RecoveryConfirmation confirm, InstallKind kind,
                                                                QString key, QString nodeId, QString path)
{
    // SQLite creates the file but not its folder, which does not exist before the first start.
    QDir().mkpath(QFileInfo(path).absolutePath());

    // Stays empty for a kind that takes no part in parking; such a kind gets the set-aside branch
    // below.
    std::optional<InstallKind> own;
    if (kind == InstallKind::msix || kind == InstallKind::portable)
        own = kind;

    // Must precede the first open, which would otherwise create an empty library at the vacant
    // path and leave the parked one unused.
    if (own && !QFile::exists(path) && QFile::exists(_parkedDbPath(path, *own)))
        _renameDbSet(_parkedDbPath(path, *own), path);

    auto first = tryOpen(key, nodeId, path);
    OpenAttempt opened = co_await first;
    if (opened.database)
        co_return std::move(opened.database);
    if (!_isNotADatabase(opened.error))
        std::rethrow_exception(opened.error);

    if (!own) {
        // If the question ends in an exception, this branch has moved nothing yet.
        auto asking = confirm();
        co_await asking;
        _backupUnreadableDb(path);
        auto fresh = openOrThrow(key, nodeId, path);
        co_return co_await fresh;
    }

    const InstallKind other = *own == InstallKind::msix ? InstallKind::portable : InstallKind::msix;
    const QString ownParked = _parkedDbPath(path, *own);
    if (!QFile::exists(ownParked)) {
        auto asking = confirm();
        co_await asking;
        _parkDb(path, other);
        auto fresh = openOrThrow(key, nodeId, path);
        co_return co_await fresh;
    }

    // This kind's own database is parked here: swap it in without asking.
    _parkDb(path, other);
    // Works only after _parkDb has vacated `path`, since QFile::rename does not overwrite an
    // existing file.
    _renameDbSet(ownParked, path);
    auto second = tryOpen(key, nodeId, path);
    OpenAttempt reopened = co_await second;
    if (reopened.database)
        co_return std::move(reopened.database);
    if (!_isNotADatabase(reopened.error))
        std::rethrow_exception(reopened.error);
    // Set aside, not parked: parking it would displace the set just stored under the other kind's
    // name.
    _backupUnreadableDb(path);
    auto fresh = openOrThrow(key, nodeId, path);
    co_return co_await fresh;
}

} // namespace orvane
