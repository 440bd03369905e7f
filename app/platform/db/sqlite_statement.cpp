/*
 * Wraps one prepared statement and converts between QVariant and SQLite's storage classes in both
 * directions. The constructor prepares from a moving cursor, so a script can be walked by building
 * one object after another. A caller then binds, steps, and reads a row after each step that
 * returned true; a statement that is to run again must be reset before the next bind, because
 * SQLite refuses to bind while it is still running. Failures surface as SqlException built from
 * the connection's current error.
 */
#include "platform/db/sqlite_statement.h"

#include "platform/db/sqlite_api.h"

#include <QByteArray>
#include <QMetaType>
#include <QSet>

#include <limits>

namespace orvane {

SqlException lastSqliteError(sqlite3 *db)
{
    return SqlException(sqlite().extended_errcode(db), QString::fromUtf8(sqlite().errmsg(db)));
}

SqliteStatement::SqliteStatement(sqlite3 *db, const char *&cursor, const char *end, bool persistent)
    : m_db(db)
{
    const auto length = end - cursor;
    // prepare_v3 takes the length as an int, so a longer text would be cut by the cast below.
    if (length > std::numeric_limits<int>::max())
        throw SqlException(SQLITE_TOOBIG, QStringLiteral("The statement text is too long."));
    const char *tail = nullptr;
    if (sqlite().prepare_v3(db, cursor, static_cast<int>(length), persistent ? SQLITE_PREPARE_PERSISTENT : 0, &m_stmt,
                           &tail)
        != SQLITE_OK) {
        // The error is read before any further call on the connection can replace it. The
        // destructor does not run for a constructor that throws, so the clean-up happens here.
        auto error = lastSqliteError(db);
        sqlite().finalize(m_stmt);
        m_stmt = nullptr;
        throw error;
    }
    // SQLite leaves the tail just past the first statement: for "BEGIN; COMMIT" the cursor moves
    // to " COMMIT", ready for the next object.
    cursor = tail ? tail : end;
}

SqliteStatement::~SqliteStatement()
{
    // Finalizing null does nothing, so an empty statement needs no check.
    sqlite().finalize(m_stmt);
}

namespace {

void check(sqlite3 *db, int rc)
{
    if (rc != SQLITE_OK)
        throw lastSqliteError(db);
}

void bindOne(sqlite3 *db, sqlite3_stmt *stmt, int index, const QVariant &value)
{
    // A QVariant that has a type but holds no value is stored as NULL too.
    if (!value.isValid() || value.isNull()) {
        check(db, sqlite().bind_null(stmt, index));
        return;
    }
    switch (value.metaType().id()) {
    case QMetaType::Bool:
        check(db, sqlite().bind_int64(stmt, index, value.toBool() ? 1 : 0));
        return;
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
        check(db, sqlite().bind_int64(stmt, index, value.toLongLong()));
        return;
    case QMetaType::ULong:
    case QMetaType::ULongLong: {
        const auto unsignedValue = value.toULongLong();
        // SQLite integers are signed: 9223372036854775807 still fits, while one more would turn
        // negative in the cast.
        if (unsignedValue > static_cast<qulonglong>(std::numeric_limits<qint64>::max()))
            throw SqlException(SQLITE_MISMATCH,
                               QStringLiteral("Argument %1 does not fit a 64-bit integer.").arg(index));
        check(db, sqlite().bind_int64(stmt, index, static_cast<qint64>(unsignedValue)));
        return;
    }
    case QMetaType::Float:
    case QMetaType::Double:
        check(db, sqlite().bind_double(stmt, index, value.toDouble()));
        return;
    case QMetaType::QString: {
        const auto utf8 = value.toString().toUtf8();
        // SQLITE_TRANSIENT makes SQLite copy the bytes, which is needed because utf8 is gone
        // before the statement steps.
        check(db, sqlite().bind_text64(stmt, index, utf8.constData(), static_cast<sqlite3_uint64>(utf8.size()),
                                      SQLITE_TRANSIENT, SQLITE_UTF8));
        return;
    }
    case QMetaType::QByteArray: {
        const auto bytes = value.toByteArray();
        // A null data pointer would bind NULL, so an empty blob is bound as a zero-length blob.
        if (bytes.isEmpty())
            check(db, sqlite().bind_zeroblob(stmt, index, 0));
        else
            check(db, sqlite().bind_blob64(stmt, index, bytes.constData(), static_cast<sqlite3_uint64>(bytes.size()),
                                          SQLITE_TRANSIENT));
        return;
    }
    default:
        throw SqlException(SQLITE_MISMATCH, QStringLiteral("Argument %1 has a type SQLite cannot store (%2).")
                                                .arg(index)
                                                .arg(QString::fromLatin1(value.metaType().name())));
    }
}

} // namespace

void SqliteStatement::bind(const QVariantList &args)
{
    // This is the highest placeholder index, so a text that uses ?1 twice still takes one
    // argument.
    const int expected = sqlite().bind_parameter_count(m_stmt);
    if (args.size() != expected)
        throw SqlException(SQLITE_RANGE, QStringLiteral("The statement takes %1 arguments but %2 were given.")
                                             .arg(expected)
                                             .arg(args.size()));
    // SQLite numbers placeholders from 1, the list from 0.
    for (int i = 0; i < expected; ++i)
        bindOne(m_db, m_stmt, i + 1, args.at(i));
}

bool SqliteStatement::step()
{
    const int rc = sqlite().step(m_stmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    throw lastSqliteError(m_db);
}

void SqliteStatement::reset()
{
    // The error of the last step, if any, was reported when it happened.
    sqlite().reset(m_stmt);
    // A reset alone keeps the bound values, which would hold on to their copies while the
    // statement waits in the cache.
    sqlite().clear_bindings(m_stmt);
    // SQLite prepares a kept statement again by itself after a schema change, and its columns
    // may change with it.
    m_columns.clear();
}

QString SqliteStatement::sql() const
{
    return QString::fromUtf8(sqlite().sql(m_stmt));
}

SqlRow SqliteStatement::row()
{
    const int count = sqlite().column_count(m_stmt);
    // The names are read once per run and reused for its later rows; reset() empties the list so
    // that the next run reads them again.
    if (m_columns.isEmpty() || m_columns.size() != count) {
        m_columns.clear();
        for (int i = 0; i < count; ++i)
            m_columns.append(QString::fromUtf8(sqlite().column_name(m_stmt, i)));
        // For the columns a, b, a the set holds 2 names and the list 3, so they are not distinct.
        m_distinctColumns = QSet<QString>(m_columns.cbegin(), m_columns.cend()).size() == m_columns.size();
    }
    QVariantList values;
    values.reserve(count);
    for (int i = 0; i < count; ++i) {
        QVariant value;
        switch (sqlite().column_type(m_stmt, i)) {
        case SQLITE_INTEGER:
            value = QVariant::fromValue<qint64>(sqlite().column_int64(m_stmt, i));
            break;
        case SQLITE_FLOAT:
            value = sqlite().column_double(m_stmt, i);
            break;
        case SQLITE_TEXT: {
            // The text is fetched before its size, since fetching may convert the value and
            // column_bytes then counts the UTF-8 bytes. Passing the size keeps embedded zero
            // characters.
            const auto *text = reinterpret_cast<const char *>(sqlite().column_text(m_stmt, i));
            value = QString::fromUtf8(text, sqlite().column_bytes(m_stmt, i));
            break;
        }
        case SQLITE_BLOB: {
            const auto *blob = static_cast<const char *>(sqlite().column_blob(m_stmt, i));
            const int size = sqlite().column_bytes(m_stmt, i);
            // An empty blob becomes an empty but non-null array, which keeps it apart from SQL
            // NULL.
            value = size > 0 ? QByteArray(blob, size) : QByteArray("");
            break;
        }
        // SQL NULL leaves the value an invalid QVariant.
        default:
            break;
        }
        values.append(std::move(value));
    }
    if (m_distinctColumns)
        return SqlRow::fromColumns(m_columns, std::move(values));
    // A repeated name keeps one column, holding the last value, as SqlRow::set has it.
    SqlRow row;
    // Columns a, b, a with the values 1, 2, 3 give a = 3, b = 2.
    for (int i = 0; i < count; ++i)
        row.set(m_columns.at(i), values.at(i));
    return row;
}

} // namespace orvane
