/*
 * Turns local writes into clock-stamped SQL, binds the clock values after the caller's arguments
 * and records the tables touched. A text passes through rewriteOf(), which consults the rewrite
 * store if one was given, then argumentsFor(), then the connection. Tables are recorded only after
 * the connection has succeeded, so a failed write leaves no trace there. The Hlc given at
 * construction stamps each of these writes.
 */
#include "merrow/crdt_write_executor.h"

#include "merrow/clock_stamping.h"
#include "merrow/sql_util.h"
#include "platform/sql/sql_writer.h"

namespace orvane {

CrdtWriteExecutor::CrdtWriteExecutor(DatabaseApi &api, Hlc hlc, StatementRewrites *rewrites)
    : CrdtTableExecutorBase(api)
    , m_rewrites(rewrites)
    , m_hlc(std::move(hlc))
{
}

// Formats the clock on first use and keeps the text, since every stamped write binds it twice.
QString CrdtWriteExecutor::hlcText() const
{
    if (!m_hlcText)
        m_hlcText = m_hlc.toString();
    return *m_hlcText;
}

// Holds each table once, in the order of first touch.
void CrdtWriteExecutor::touch(const QString &table)
{
    if (!m_touchedTables.contains(table))
        m_touchedTables.append(table);
}

namespace {

// The order must match the placeholders made by ClockStamping, and the clock text serves as both
// hlc and modified. A delete with the single argument "a" binds a, 1, hlc, node id, hlc to ?1 to
// ?5.
QVariantList withClock(QVariantList arguments, bool tombstone, const QString &hlcText, const QString &nodeId)
{
    if (tombstone)
        arguments.append(qint64(1));
    arguments.append(hlcText);
    arguments.append(nodeId);
    arguments.append(hlcText);
    return arguments;
}

// How a parsed write runs: its text rewritten for the clock, and what it touches. Depends only on
// the statement and on how many arguments come with it, so the store keeps it by text.
StatementRewrites::Write rewriteWrite(sql::Statement statement, const QString &sql, qsizetype argumentCount)
{
    // Numbering comes before stamping. In UPDATE t SET a = ? WHERE id = ? the stamps ?3 to ?5 land
    // ahead of the WHERE, and a bare ? after them would count on as ?6 instead of ?2.
    const bool numbered = SqlUtil::transformAutomaticExplicit(statement) > 0;
    StatementRewrites::Write rewrite;
    rewrite.touches = true;
    // Creating a table touches it but leaves `stamped` false, so no clock values are bound.
    if (auto *create = std::get_if<sql::CreateTableStatement>(&statement.node)) {
        ClockStamping::addClockColumns(*create);
        rewrite.table = create->name;
        rewrite.sql = sql::writeSql(statement);
    } else if (auto *insert = std::get_if<sql::InsertStatement>(&statement.node)) {
        ClockStamping::stampInsert(*insert, argumentCount);
        rewrite.table = insert->table;
        rewrite.sql = sql::writeSql(statement);
        rewrite.stamped = true;
    } else if (auto *update = std::get_if<sql::UpdateStatement>(&statement.node)) {
        ClockStamping::stampUpdate(*update, argumentCount);
        rewrite.table = update->table.name;
        rewrite.sql = sql::writeSql(statement);
        rewrite.stamped = true;
    } else if (auto *del = std::get_if<sql::DeleteStatement>(&statement.node)) {
        // Read before the next line moves the statement's parts away.
        rewrite.table = del->table.name;
        const sql::Statement tombstone{ClockStamping::deleteAsTombstone(std::move(*del), argumentCount)};
        rewrite.sql = sql::writeSql(tombstone);
        rewrite.stamped = true;
        rewrite.tombstone = true;
    } else {
        // Other statements touch no table here and keep their exact text unless placeholders had
        // to be numbered.
        rewrite.touches = false;
        rewrite.sql = numbered ? sql::writeSql(statement) : sql;
    }
    return rewrite;
}

} // namespace

// The argument count is part of the key because it fixes the stamp numbers: the same text stamps
// from ?3 with two arguments and from ?4 with three. A text that parseOne() refuses throws before
// anything is kept.
StatementRewrites::Write CrdtWriteExecutor::rewriteOf(const QString &sql, qsizetype argumentCount)
{
    if (m_rewrites) {
        if (const StatementRewrites::Write *known = m_rewrites->write(sql, argumentCount))
            return *known;
    }
    std::optional<sql::Statement> statement = parseOne(sql);
    // A text the parser cannot read runs as written, neither stamped nor touching a table.
    StatementRewrites::Write rewrite
        = statement ? rewriteWrite(std::move(*statement), sql, argumentCount) : StatementRewrites::Write{sql};
    if (m_rewrites)
        m_rewrites->keepWrite(sql, argumentCount, rewrite);
    return rewrite;
}

QVariantList CrdtWriteExecutor::argumentsFor(const StatementRewrites::Write &rewrite, QVariantList arguments) const
{
    if (!rewrite.stamped)
        return arguments;
    return withClock(std::move(arguments), rewrite.tombstone, hlcText(), m_hlc.nodeId());
}

QCoro::Task<> CrdtWriteExecutor::execute(QString sql, QVariantList arguments)
{
    // The size is taken before the arguments are moved on; it must be the caller's own count,
    // without clock values.
    StatementRewrites::Write rewrite = rewriteOf(sql, arguments.size());
    // Named before awaiting: GCC 12 may destroy a co_await expression's temporaries twice.
    auto running = runRewritten(std::move(rewrite), std::move(arguments));
    co_await running;
}

// A refused statement throws during the rewriting loop, so the batch is not sent at all. Tables
// are collected aside and recorded only once the whole batch has succeeded.
QCoro::Task<> CrdtWriteExecutor::executeAll(QList<Statement> statements)
{
    // Every statement is rewritten before any of them runs.
    QList<std::pair<QString, QVariantList>> ready;
    QStringList touched;
    ready.reserve(statements.size());
    for (Statement &statement : statements) {
        StatementRewrites::Write rewrite = rewriteOf(statement.sql, statement.arguments.size());
        QVariantList arguments = argumentsFor(rewrite, std::move(statement.arguments));
        if (rewrite.touches)
            touched.append(rewrite.table);
        ready.append({std::move(rewrite.sql), std::move(arguments)});
    }
    // Captures `ready` by copy, so the function owns its statements whenever the connection runs
    // it.
    auto running = api().executeBatch([ready](WriteApi &batch) {
        for (const auto &[sql, arguments] : ready)
            batch.execute(sql, arguments);
    });
    co_await running;
    for (const QString &table : std::as_const(touched))
        touch(table);
}

// The statement is already parsed, so the store is not consulted first, but the result is kept for
// later calls with the same text and count.
QCoro::Task<> CrdtWriteExecutor::run(sql::Statement statement, QString sql, QVariantList arguments)
{
    StatementRewrites::Write rewrite = rewriteWrite(std::move(statement), sql, arguments.size());
    if (m_rewrites)
        m_rewrites->keepWrite(sql, arguments.size(), rewrite);
    auto running = runRewritten(std::move(rewrite), std::move(arguments));
    co_await running;
}

// Only the SQL is moved out of `rewrite`; its table name is still needed after the await.
QCoro::Task<> CrdtWriteExecutor::runRewritten(StatementRewrites::Write rewrite, QVariantList arguments)
{
    arguments = argumentsFor(rewrite, std::move(arguments));
    // Named before awaiting: GCC 12 may destroy a co_await expression's temporaries twice.
    auto running = api().execute(std::move(rewrite.sql), std::move(arguments));
    co_await running;
    if (rewrite.touches)
        touch(rewrite.table);
}

// Without a parsed tree the table is unknown, so nothing is stamped or recorded.
QCoro::Task<> CrdtWriteExecutor::runUnparsed(QString sql, QVariantList arguments)
{
    auto running = api().execute(std::move(sql), std::move(arguments));
    co_await running;
}

} // namespace orvane
