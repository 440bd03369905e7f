#include "merrow/merrow.h"

#include "merrow/sql_util.h"
#include "platform/sql/sql_writer.h"

#include <QHash>
#include <QList>

using namespace Qt::Literals::StringLiterals;

namespace orvane {

namespace {

// What a transaction body leaves behind for the announcement after the commit.
struct TransactionOutcome {
    std::optional<Hlc> hlc;
    QStringList touchedTables;
};

struct QueuedStatement {
    QString sql;
    QVariantList arguments;
};

// The clock value is taken inside the transaction, once the connection has handed it over, so a
// write that finished while this transaction waited for its turn is already counted: every write
// gets a value of its own, later than that of every write committed before it.
QCoro::Task<> runStamped(DatabaseApi &transaction, const Crdt *store, StatementRewrites *rewrites,
                         std::shared_ptr<TransactionOutcome> outcome, Merrow::TransactionBody body)
{
    CrdtExecutor executor(transaction, store->canonicalTime().increment(), rewrites);
    // Named before awaiting: GCC 12 may destroy a co_await expression's temporaries twice.
    auto running = body(executor);
    co_await running;
    outcome->hlc = executor.hlc();
    outcome->touchedTables = executor.touchedTables();
}

// INSERT … ON CONFLICT (keys) DO UPDATE SET every column … WHERE excluded.hlc > table.hlc. Table
// and column names come from a peer's changeset, so they are always written as identifiers; the
// values are bound. Records of one table mostly share their columns, so merge() makes the text
// once per table and column list.
QString upsertSql(const QString &table, const QStringList &columns, const QStringList &keys)
{
    const QString quotedTable = sql::quoteIdentifier(table);
    QStringList names;
    QStringList placeholders;
    QStringList assignments;
    for (qsizetype i = 0; i < columns.size(); ++i) {
        const QString name = sql::quoteIdentifier(columns.at(i));
        const QString placeholder = u"?"_s + QString::number(i + 1);
        names.append(name);
        placeholders.append(placeholder);
        assignments.append(name + u" = "_s + placeholder);
    }
    QStringList quotedKeys;
    for (const auto &key : keys)
        quotedKeys.append(sql::quoteIdentifier(key));
    // Without key columns (no such table) SQLite reports the missing table itself.
    const QString target = quotedKeys.isEmpty() ? QString() : u"("_s + quotedKeys.join(u", "_s) + u") "_s;
    return u"INSERT INTO "_s + quotedTable + u" ("_s + names.join(u", "_s) + u") VALUES ("_s
           + placeholders.join(u", "_s) + u") ON CONFLICT "_s + target + u"DO UPDATE SET "_s + assignments.join(u", "_s)
           + u" WHERE excluded.hlc > "_s + quotedTable + u".hlc"_s;
}

} // namespace

Merrow::Merrow(std::unique_ptr<DatabaseApi> api)
    : m_api(std::move(api))
    , m_rewrites(std::make_unique<StatementRewrites>())
{
}

Merrow::~Merrow() = default;

QCoro::Task<> Merrow::init(QString nodeId)
{
    // Named before awaiting: GCC 12 may destroy a co_await expression's temporaries twice.
    auto listing = getTables();
    const QStringList tables = co_await listing;

    std::optional<Hlc> newest;
    if (!tables.isEmpty()) {
        QStringList selects;
        for (const auto &table : tables)
            selects.append(u"SELECT max(modified) AS modified FROM "_s + sql::quoteIdentifier(table));
        const QString sql
            = u"SELECT max(modified) AS modified FROM (\n"_s + selects.join(u"\nUNION ALL\n"_s) + u"\n) all_tables"_s;
        auto reading = api().query(sql);
        const SqlRows rows = co_await reading;
        if (!rows.isEmpty() && !rows.front().value(u"modified"_s).isNull())
            newest = Hlc::parse(rows.front().value(u"modified"_s).toString());
    }
    setCanonicalTime(newest ? *newest : Hlc::zero(nodeId));
}

QCoro::Task<SqlRows> Merrow::query(QString sql, QVariantList arguments)
{
    auto reading = api().query(m_rewrites->read(sql), std::move(arguments));
    co_return co_await reading;
}

QCoro::Task<> Merrow::execute(QString sql, QVariantList arguments)
{
    // A transaction of one statement: the connection serves writes in the order they were made,
    // and only a turn of its own lets this one take its clock value when it is served. A value
    // taken at the call would be shared by writes made before an earlier one had finished.
    auto outcome = std::make_shared<TransactionOutcome>();
    TransactionBody one = [sql = std::move(sql), arguments = std::move(arguments)](CrdtExecutor &executor) {
        return executor.execute(sql, arguments);
    };
    DatabaseApi::TransactionBody stamped = [this, outcome, one = std::move(one)](DatabaseApi &open) {
        return runStamped(open, this, m_rewrites.get(), outcome, one);
    };
    auto running = api().transaction(std::move(stamped));
    co_await running;
    onDatasetChanged(outcome->touchedTables, *outcome->hlc);
}

QCoro::Task<> Merrow::transaction(TransactionBody body)
{
    auto outcome = std::make_shared<TransactionOutcome>();
    DatabaseApi::TransactionBody stamped = [this, outcome, body = std::move(body)](DatabaseApi &open) {
        return runStamped(open, this, m_rewrites.get(), outcome, body);
    };
    auto running = api().transaction(std::move(stamped));
    co_await running;
    if (!outcome->touchedTables.isEmpty())
        onDatasetChanged(outcome->touchedTables, *outcome->hlc);
}

QCoro::Task<CrdtChangeset> Merrow::getChangeset(ChangesetFilter filter)
{
    std::optional<Hlc> after;
    if (filter.modifiedAfter)
        after = filter.modifiedAfter->apply(nodeId());

    auto listing = getTables();
    const QStringList tables = co_await listing;
    CrdtChangeset changeset;
    for (const auto &table : tables) {
        const QString select
            = SqlUtil::addChangesetClauses(u"SELECT * FROM "_s + sql::quoteIdentifier(table), after, filter.onlyNodeId);
        auto reading = api().query(select);
        SqlRows rows = co_await reading;
        changeset.insert(table, std::move(rows));
    }
    co_return changeset;
}

QCoro::Task<> Merrow::merge(CrdtChangeset changeset)
{
    if (changeset.recordCount() == 0)
        co_return;
    // The keys first: a refused record is named by them rather than by its whole content.
    QHash<QString, QStringList> tableKeys;
    for (const auto &table : changeset.tableNames()) {
        auto readingKeys = getTableKeys(table);
        const QStringList keys = co_await readingKeys;
        tableKeys.insert(table, keys);
    }
    const Hlc merged = validateChangeset(changeset, tableKeys);
    const QString mergedText = merged.toString();

    QList<QueuedStatement> statements;
    statements.reserve(changeset.recordCount());
    for (auto &[table, records] : changeset.tables()) {
        const QStringList keys = tableKeys.value(table);
        QHash<QStringList, QString> upserts;
        for (auto &record : records) {
            const Hlc clock = record.value(u"hlc"_s).value<Hlc>();
            record.set(u"node_id"_s, clock.nodeId());
            record.set(u"hlc"_s, clock.toString());
            record.set(u"modified"_s, mergedText);
            auto upsert = upserts.constFind(record.columns());
            if (upsert == upserts.cend())
                upsert = upserts.insert(record.columns(), upsertSql(table, record.columns(), keys));
            statements.append({*upsert, record.values()});
        }
    }

    auto writing = api().executeBatch([statements](WriteApi &batch) {
        for (const auto &statement : statements)
            batch.execute(statement.sql, statement.arguments);
    });
    co_await writing;
    onDatasetChanged(changeset.tableNames(), merged);
}

} // namespace orvane
