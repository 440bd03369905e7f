#include "core/data/db_files.h"

#include "platform/db/sql_exception.h"
#include "platform/errors/error_description.h"
#include "platform/time/clock.h"

#include <QFile>
#include <QFileInfo>

#include <array>
#include <utility>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace orvane {

namespace {

// SQLite's SQLITE_NOTADB.
constexpr int kNotADatabase = 26;

const std::array<QString, 3> &setEndings()
{
    static const std::array<QString, 3> endings{QString(), u"-wal"_s, u"-shm"_s};
    return endings;
}

} // namespace

QString _parkedDbPath(const QString &path, InstallKind kind)
{
    return path + u'.' + enumName(kind) + u"-parked"_s;
}

// All or nothing: a set split between two names is worse than either. An empty main file next
// to an old "-wal" makes SQLite discard that journal, and a main file without its journal misses
// the last commits. So a failed rename puts back what was moved and stops the open; nothing is
// ever deleted to make room.
void _renameDbSet(const QString &source, const QString &target)
{
    std::vector<std::pair<QString, QString>> moved;
    for (const QString &ending : setEndings()) {
        const QString from = source + ending;
        if (!QFile::exists(from))
            continue;
        const QString to = target + ending;
        QFile file(from);
        if (file.rename(to)) {
            moved.emplace_back(from, to);
            continue;
        }
        const QString reason = file.errorString();
        for (auto it = moved.rbegin(); it != moved.rend(); ++it)
            QFile::rename(it->second, it->first);
        throw DbFileMoveException(u"Couldn’t open your notes library: moving “%1” to “%2” failed (%3). "
                                  "Nothing was deleted."_s
                                      .arg(QFileInfo(from).fileName(), QFileInfo(to).fileName(), reason));
    }
}

void _parkDb(const QString &path, InstallKind kind)
{
    const QString parked = _parkedDbPath(path, kind);
    if (QFile::exists(parked))
        _backupUnreadableDb(parked);
    _renameDbSet(path, parked);
}

void _backupUnreadableDb(const QString &path)
{
    const QString aside = path + u".unreadable-"_s + QString::number(Clock::current().nowMillis());
    _renameDbSet(path, aside);
}

bool _isNotADatabase(const std::exception_ptr &error)
{
    if (!error)
        return false;
    try {
        std::rethrow_exception(error);
    } catch (const SqlException &sql) {
        if (sql.primaryCode() == kNotADatabase)
            return true;
    } catch (...) {
    }
    const QString text = errorMessage(error).toLower();
    return text.contains(u"file is not a database"_s) || text.contains(u"(code 26)"_s)
           || text.contains(u"sqlite_error: 26"_s);
}

} // namespace orvane
