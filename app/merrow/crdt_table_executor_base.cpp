/*
 * Parses one SQL text and dispatches it: execute() gives a parsed statement to run() and an
 * unreadable text to runUnparsed(), both supplied by the subclass. parseOne() throws for what it
 * refuses, so nothing has reached the connection by then.
 */
#include "merrow/crdt_table_executor_base.h"

#include "merrow/merrow_exceptions.h"
#include "platform/sql/sql_parser.h"
#include "platform/sql/sql_syntax_exception.h"
#include "platform/sql/sql_writer.h"

#include <optional>

using namespace Qt::Literals::StringLiterals;

namespace orvane {

std::optional<sql::Statement> CrdtTableExecutorBase::parseOne(const QString &sql)
{
    std::optional<sql::Statement> statement;
    bool moreStatements = false;
    try {
        sql::SqlParser parser(sql);
        statement = parser.next();
        moreStatements = !parser.atEnd();
    } catch (const sql::SqlSyntaxException &) {
        return std::nullopt;
    }
    // Checked before the test for further statements, so "BEGIN; DELETE FROM t" gets the hint
    // about transaction() rather than the one about separate calls.
    if (std::holds_alternative<sql::BeginStatement>(statement->node)
        || std::holds_alternative<sql::CommitStatement>(statement->node)) {
        throw UnsupportedStatementException(u"Unsupported statement: "_s + sql::writeSql(*statement)
                                            + u".\nUse transaction() instead."_s);
    }
    // A second statement would reach the connection without its clock stamp; refuse it rather
    // than drop it silently.
    if (moreStatements) {
        throw UnsupportedStatementException(u"Unsupported statement: "_s + sql.trimmed()
                                            + u".\nSend one statement per call."_s);
    }
    return statement;
}

QCoro::Task<> CrdtTableExecutorBase::execute(QString sql, QVariantList arguments)
{
    // Runs inside the coroutine, so a refusal reaches the caller when the task is awaited.
    std::optional<sql::Statement> statement = parseOne(sql);
    if (!statement) {
        // Named before awaiting: GCC 12 may destroy a co_await expression's temporaries twice.
        auto running = runUnparsed(std::move(sql), std::move(arguments));
        co_await running;
        co_return;
    }
    // The original text travels with the tree, so that run() can send an unchanged statement as it
    // was written.
    auto running = run(std::move(*statement), std::move(sql), std::move(arguments));
    co_await running;
}

} // namespace orvane
