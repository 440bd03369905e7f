/*
 * Gives tests a working database behind the DatabaseApi interface, with the SQL carried out by a
 * real engine. The interface methods append a statement to the shared call log and then hand it to
 * run(), which prepares, binds, steps and collects rows on the one connection. BEGIN, COMMIT and
 * ROLLBACK go straight to run(), so they stay out of the log. An engine error becomes an
 * SqlException, which a coroutine method stores in its task until that is awaited.
 */
#pragma once

// A DatabaseApi over an in-memory SQLCipher database for tests: statements run synchronously on
// the calling thread, and every statement text with its arguments is logged so that tests can see
// what the rewriting sent.

#include "merrow/database_api.h"
#include "platform/db/sql_exception.h"

#include <sqlcipher/sqlite3.h>

#include <QByteArray>
#include <QList>

#include <memory>
#include <ostream>
#include <stdexcept>

namespace orvane {

/// Rows in test failure messages.
inline void PrintTo(const SqlRow &row, std::ostream *out)
{
    *out << '{';
    for (int i = 0; i < row.size(); ++i)
        *out << (i ? ", " : "") << row.columns().at(i).toStdString() << ": " << row.valueAt(i).toString().toStdString();
    *out << '}';
}

} // namespace orvane

namespace orvane::test {

class SqliteTestDatabase final : public DatabaseApi
{
public:
    struct Call {
        QString sql;
        QVariantList arguments;
    };

    SqliteTestDatabase()
    {
        sqlite3 *db = nullptr;
        if (sqlite3_open(":memory:", &db) != SQLITE_OK) {
            sqlite3_close(db);
            throw std::runtime_error("cannot open an in-memory database");
        }
        m_db.reset(db);
    }

    /// Runs one statement now and returns its rows. Throws SqlException.
    SqlRows run(const QString &sql, const QVariantList &arguments = {})
    {
        const QByteArray utf8 = sql.toUtf8();
        sqlite3_stmt *raw = nullptr;
        const char *tail = nullptr;
        if (sqlite3_prepare_v2(m_db.get(), utf8.constData(), int(utf8.size()), &raw, &tail) != SQLITE_OK)
            fail();
        // Owns the statement from here on, so it is finalized when something below throws as well
        // as on the normal return.
        const std::unique_ptr<sqlite3_stmt, decltype(&sqlite3_finalize)> statement(raw, &sqlite3_finalize);
        // Prepare compiles just the first statement and leaves the rest in tail. Blank space or
        // one more semicolon passes, so "SELECT 1; " runs, while "SELECT 1; SELECT 2" throws
        // before anything is stepped.
        if (!QByteArray(tail).trimmed().isEmpty() && QByteArray(tail).trimmed() != ";")
            throw SqlException(SQLITE_MISUSE, QStringLiteral("more than one statement: ") + sql);
        // SQLite numbers parameters from 1, the list from 0. One argument too many makes bind()
        // throw; a parameter left without an argument reads as NULL.
        for (int i = 0; i < arguments.size(); ++i)
            bind(statement.get(), i + 1, arguments.at(i));
        SqlRows rows;
        while (true) {
            const int rc = sqlite3_step(statement.get());
            if (rc == SQLITE_DONE)
                return rows;
            if (rc != SQLITE_ROW)
                fail();
            SqlRow row;
            for (int c = 0; c < sqlite3_column_count(statement.get()); ++c)
                row.set(QString::fromUtf8(sqlite3_column_name(statement.get(), c)), column(statement.get(), c));
            rows.append(row);
        }
    }

    /// Every statement that went through the API (not through run()), in order.
    const QList<Call> &calls() const { return m_calls; }
    void clearCalls() { m_calls.clear(); }

    QCoro::Task<SqlRows> query(QString sql, QVariantList arguments = {}) override
    {
        // Logged before it runs, so a statement that fails is in the log too.
        m_calls.append({sql, arguments});
        co_return run(sql, arguments);
    }

    QCoro::Task<> execute(QString sql, QVariantList arguments = {}) override
    {
        m_calls.append({sql, arguments});
        run(sql, arguments);
        co_return;
    }

    QCoro::Task<> transaction(TransactionBody body) override
    {
        // The body gets this same object, so its statements are logged and run inside the open
        // transaction. BEGIN is outside the try block: if it fails, no transaction was opened here
        // and there is nothing to roll back.
        run(QStringLiteral("BEGIN"));
        try {
            // Named before awaiting: GCC 12 may destroy a co_await expression's temporaries twice.
            auto running = body(*this);
            co_await running;
        } catch (...) {
            run(QStringLiteral("ROLLBACK"));
            throw;
        }
        run(QStringLiteral("COMMIT"));
    }

    QCoro::Task<> executeBatch(BatchBody body) override
    {
        struct Queue final : WriteApi {
            QList<Call> queued;
            void execute(const QString &sql, const QVariantList &arguments) override { queued.append({sql, arguments}); }
        } queue;
        body(queue);
        run(QStringLiteral("BEGIN"));
        try {
            for (const auto &call : queue.queued) {
                // Logged one by one as they run: if the second of three fails, the log holds two
                // and the rollback undoes the first.
                m_calls.append(call);
                run(call.sql, call.arguments);
            }
        } catch (...) {
            run(QStringLiteral("ROLLBACK"));
            throw;
        }
        run(QStringLiteral("COMMIT"));
        co_return;
    }

private:
    struct Close {
        void operator()(sqlite3 *db) const { sqlite3_close(db); }
    };

    // Must be called right after the failing SQLite call, because both the code and the message
    // describe the connection's latest error.
    [[noreturn]] void fail() const
    {
        throw SqlException(sqlite3_extended_errcode(m_db.get()), QString::fromUtf8(sqlite3_errmsg(m_db.get())));
    }

    void bind(sqlite3_stmt *statement, int index, const QVariant &value) const
    {
        int rc = SQLITE_OK;
        // In Qt 6 a variant holding an empty QString is not null, so it goes on to the text case
        // and is stored as empty text.
        if (!value.isValid() || value.isNull()) {
            rc = sqlite3_bind_null(statement, index);
        } else {
            switch (value.metaType().id()) {
            case QMetaType::Bool:
            case QMetaType::Int:
            case QMetaType::UInt:
            case QMetaType::LongLong:
            case QMetaType::ULongLong:
                rc = sqlite3_bind_int64(statement, index, value.toLongLong());
                break;
            case QMetaType::Double:
                rc = sqlite3_bind_double(statement, index, value.toDouble());
                break;
            case QMetaType::QByteArray: {
                const QByteArray bytes = value.toByteArray();
                // SQLITE_TRANSIENT makes SQLite take its own copy, which is needed because bytes
                // is gone before the statement is stepped.
                rc = sqlite3_bind_blob(statement, index, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
                break;
            }
            default: {
                const QByteArray text = value.toString().toUtf8();
                rc = sqlite3_bind_text(statement, index, text.constData(), int(text.size()), SQLITE_TRANSIENT);
                break;
            }
            }
        }
        if (rc != SQLITE_OK)
            fail();
    }

    static QVariant column(sqlite3_stmt *statement, int c)
    {
        switch (sqlite3_column_type(statement, c)) {
        case SQLITE_INTEGER:
            return qint64(sqlite3_column_int64(statement, c));
        case SQLITE_FLOAT:
            return sqlite3_column_double(statement, c);
        case SQLITE_TEXT:
            return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(statement, c)),
                                     sqlite3_column_bytes(statement, c));
        case SQLITE_BLOB:
            // Column pointers last only until the next step, so the bytes are copied out here. The
            // explicit length keeps zero bytes inside a blob.
            return QByteArray(static_cast<const char *>(sqlite3_column_blob(statement, c)),
                              sqlite3_column_bytes(statement, c));
        default:
            return {};
        }
    }

    std::unique_ptr<sqlite3, Close> m_db;
    QList<Call> m_calls;
};

} // namespace orvane::test
