#pragma once

#include "crdt/hlc.h"
#include "merrow/crdt_table_executor_base.h"
#include "merrow/statement_rewrites.h"

#include <QStringList>

#include <optional>

namespace orvane {

/// The executor of one local write or transaction: every INSERT, UPDATE and DELETE it runs is
/// stamped with its one clock value (DELETE leaves a tombstone), CREATE TABLE gains the clock
/// columns, and it remembers which tables it touched.
class CrdtWriteExecutor : public CrdtTableExecutorBase
{
public:
    /// Runs on `api` and stamps with `hlc`. With `rewrites` (the store's, which must outlive
    /// this), a text rewritten before is not parsed again.
    CrdtWriteExecutor(DatabaseApi &api, Hlc hlc, StatementRewrites *rewrites = nullptr);

    /// Runs one statement, stamped (see CrdtTableExecutorBase::execute).
    QCoro::Task<> execute(QString sql, QVariantList arguments = {}) override;

    /// One statement of executeAll().
    struct Statement {
        QString sql;
        QVariantList arguments;
    };
    /// Runs the statements in order, each stamped as execute() stamps it, sent to the connection
    /// together as one batch (all of them land or none): for the many rows of one write. A
    /// statement execute() would refuse stops the batch before anything of it runs.
    QCoro::Task<> executeAll(QList<Statement> statements);

    /// The clock value every write of this executor carries.
    const Hlc &hlc() const { return m_hlc; }
    /// The clock's text form, made once.
    QString hlcText() const;
    /// The tables that CREATE TABLE, INSERT, UPDATE or DELETE statements touched, in first-touch
    /// order.
    const QStringList &touchedTables() const { return m_touchedTables; }

protected:
    QCoro::Task<> run(sql::Statement statement, QString sql, QVariantList arguments) override;
    QCoro::Task<> runUnparsed(QString sql, QVariantList arguments) override;
    /// The store's kept rewrites; null when there are none.
    StatementRewrites *rewrites() const { return m_rewrites; }

private:
    // How `sql` with `argumentCount` arguments runs: kept from before, or parsed and rewritten
    // now (and kept). Throws as execute() refuses.
    StatementRewrites::Write rewriteOf(const QString &sql, qsizetype argumentCount);
    // The caller's arguments with the clock values the rewrite binds after them.
    QVariantList argumentsFor(const StatementRewrites::Write &rewrite, QVariantList arguments) const;
    QCoro::Task<> runRewritten(StatementRewrites::Write rewrite, QVariantList arguments);
    void touch(const QString &table);

    StatementRewrites *m_rewrites;
    Hlc m_hlc;
    mutable std::optional<QString> m_hlcText;
    QStringList m_touchedTables;
};

} // namespace orvane
