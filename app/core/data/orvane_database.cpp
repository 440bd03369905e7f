#include "core/data/orvane_database.h"

#include "core/data/note_schema.h"
#include "platform/db/db_connection.h"
#include "platform/db/sql_exception.h"
#include "platform/sql/sql_writer.h"

#include <exception>

using namespace Qt::Literals::StringLiterals;

namespace orvane {

namespace {

QCoro::Task<> applyKey(DbConnection &connection, QString key)
{
    // The key is a text passphrase, so it goes in as a string literal with its quotes doubled.
    auto keying = connection.execute(u"PRAGMA key = "_s + sql::quoteString(key));
    try {
        co_await keying;
    } catch (const SqlException &error) {
        // SQLite's message can quote the statement near the fault, and with it part of the key.
        throw SqlException(error.code(), u"The database key could not be applied."_s);
    }
}

QCoro::Task<> configure(DbConnection &connection, QString path, QString key)
{
    // Named before awaiting: GCC 12 may destroy a co_await expression's temporaries twice.
    auto opening = connection.open(path);
    co_await opening;
    auto keying = applyKey(connection, std::move(key));
    co_await keying;
    // The first statement that reads the file: a wrong key fails here with "file is not a
    // database".
    auto journal = connection.query(u"PRAGMA journal_mode = WAL"_s);
    co_await journal;
    auto synchronous = connection.execute(u"PRAGMA synchronous = NORMAL"_s);
    co_await synchronous;
    // A negative size counts KiB rather than pages; the cache grows only as pages are read.
    auto caching = connection.execute(u"PRAGMA cache_size = -%1"_s.arg(OrvaneDatabase::kPageCacheKiB));
    co_await caching;

    auto checking = NoteSchema::needsMigration(connection);
    const bool needed = co_await checking;
    if (!needed)
        co_return;
    auto migrating = connection.transaction([](DbExecutor &open) { return NoteSchema::migrate(open); },
                                            TransactionMode::Exclusive);
    co_await migrating;
}

} // namespace

OrvaneDatabase::OrvaneDatabase(std::unique_ptr<DbConnection> connection, std::unique_ptr<CrdtDb> crdt)
    : m_connection(std::move(connection))
    , m_crdt(std::move(crdt))
{
}

OrvaneDatabase::~OrvaneDatabase()
{
    // The store goes first: it refers to the connection.
    m_crdt.reset();
}

QCoro::Task<std::unique_ptr<OrvaneDatabase>> OrvaneDatabase::open(QString key, QString nodeId, QString path)
{
    auto connection = std::make_unique<DbConnection>();
    std::unique_ptr<CrdtDb> crdt;
    std::exception_ptr failure;
    try {
        auto configuring = configure(*connection, std::move(path), std::move(key));
        co_await configuring;
        crdt = std::make_unique<CrdtDb>(*connection);
        auto initialising = crdt->init(std::move(nodeId));
        co_await initialising;
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        crdt.reset();
        // Closing after a failed open must not hide why it failed.
        try {
            auto closing = connection->close();
            co_await closing;
        } catch (...) {
        }
        std::rethrow_exception(failure);
    }
    co_return std::unique_ptr<OrvaneDatabase>(new OrvaneDatabase(std::move(connection), std::move(crdt)));
}

QCoro::Task<> OrvaneDatabase::close()
{
    auto closing = m_connection->close();
    co_await closing;
}

} // namespace orvane
