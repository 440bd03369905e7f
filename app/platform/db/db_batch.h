#pragma once

// Statements collected for one batch. `execute` only records; the connection runs the whole list
// later, in order, in one transaction.

#include <QList>
#include <QString>
#include <QVariantList>

#include <utility>

namespace orvane {

class DbBatch
{
public:
    /// One queued statement with its arguments.
    struct Statement {
        QString sql;
        QVariantList args;
    };

    /// Queues `sql` with `args`; nothing runs until the batch is committed.
    void execute(QString sql, QVariantList args = {}) { m_statements.append({std::move(sql), std::move(args)}); }

    /// The queued statements, in the order they were queued.
    const QList<Statement> &statements() const { return m_statements; }
    /// Hands the queued statements over and leaves the batch empty.
    QList<Statement> takeStatements() { return std::exchange(m_statements, {}); }

private:
    QList<Statement> m_statements;
};

} // namespace orvane
