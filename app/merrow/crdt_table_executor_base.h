#pragma once

// What every executor of the replicated store shares: the connection (or open transaction) it
// runs statements on, and the `execute` entry that parses a statement, refuses BEGIN and COMMIT
// and hands the rest to the executor's own rewriting.

#include "merrow/database_api.h"
#include "platform/sql/sql_ast.h"

#include <QCoroTask>

#include <optional>

namespace orvane {

class CrdtTableExecutorBase
{
public:
    explicit CrdtTableExecutorBase(DatabaseApi &api)
        : m_api(api)
    {
    }
    virtual ~CrdtTableExecutorBase() = default;
    CrdtTableExecutorBase(const CrdtTableExecutorBase &) = delete;
    CrdtTableExecutorBase &operator=(const CrdtTableExecutorBase &) = delete;

    /// Runs one statement with its positional `arguments`. BEGIN, COMMIT and texts of several
    /// statements fail with UnsupportedStatementException before anything runs; a text that does
    /// not parse runs as written when it holds one statement, and is refused by the connection
    /// (SqlException) before anything runs when it holds more.
    virtual QCoro::Task<> execute(QString sql, QVariantList arguments = {});

protected:
    /// The one statement of `sql`, or none when the text does not parse (it then runs as
    /// written). Throws UnsupportedStatementException for BEGIN, COMMIT and texts of several
    /// statements.
    static std::optional<sql::Statement> parseOne(const QString &sql);
    /// The connection or open transaction the statements run on.
    DatabaseApi &api() const { return m_api; }
    /// Runs a parsed statement (never BEGIN or COMMIT); `sql` is its text as given.
    virtual QCoro::Task<> run(sql::Statement statement, QString sql, QVariantList arguments) = 0;
    /// Runs a text that did not parse.
    virtual QCoro::Task<> runUnparsed(QString sql, QVariantList arguments) = 0;

private:
    DatabaseApi &m_api;
};

} // namespace orvane
