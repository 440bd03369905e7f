#pragma once

// The replicated store over one SQL database: every local write or transaction is stamped with a
// new value of the replica's canonical clock, changesets tell which rows changed after a clock
// value, and merges let the newer clock value win row by row. Each change is announced on the
// tables-changed stream of Crdt.
//
// All calls are made on the UI thread. Each write takes its clock value when the connection
// serves it, so writes that overlap still get values of their own, rising in commit order.

#include "crdt/crdt.h"
#include "crdt/crdt_changeset.h"
#include "merrow/crdt_executor.h"
#include "merrow/database_api.h"
#include "merrow/statement_rewrites.h"

#include <QCoroTask>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace orvane {

/// Which rows a changeset holds; both conditions are optional.
struct ChangesetFilter {
    /// Only rows whose last write was made by this node.
    std::optional<QString> onlyNodeId;
    /// Only rows modified here after this clock value (restamped with this replica's node id).
    std::optional<Hlc> modifiedAfter;
};

class Merrow : public Crdt
{
public:
    /// The body of a transaction: every statement it sends through the executor carries the
    /// transaction's one clock value.
    using TransactionBody = std::function<QCoro::Task<>(CrdtExecutor &)>;

    /// A store over `api`, which it owns. The canonical clock is unset until init().
    explicit Merrow(std::unique_ptr<DatabaseApi> api);
    ~Merrow() override;

    /// Sets the canonical clock to the newest `modified` value of all replicated tables (with its
    /// own node id), or to Hlc::zero(nodeId) when there is none. Runs one query.
    QCoro::Task<> init(QString nodeId);

    /// Runs a read with its bare placeholders numbered. Tombstones come back like any row.
    QCoro::Task<SqlRows> query(QString sql, QVariantList arguments = {});

    /// One local write under a new clock value, taken when the connection serves it (the write is
    /// a transaction of its own), announced afterwards (also when it touched no table). Throws
    /// the clock's errors before anything runs, or the statement's error, after which the clock
    /// stays and nothing is announced.
    QCoro::Task<> execute(QString sql, QVariantList arguments = {});

    /// Runs `body` in one SQLite transaction under one clock value. After the commit the change is
    /// announced when the body touched a table; a body that only reads announces nothing. When the
    /// body fails, everything rolls back, the clock stays and the failure passes on.
    QCoro::Task<> transaction(TransactionBody body);

    /// Every replicated table, in schema order, with its rows narrowed by `filter`; a table with
    /// no rows maps to an empty list. Clock columns come back as text.
    QCoro::Task<CrdtChangeset> getChangeset(ChangesetFilter filter = {});

    /// Merges a changeset whose record clocks are Hlc values: reads each table's key columns,
    /// validates it (MergeError, naming the record by its keys and clock, before anything is
    /// written), then upserts every record in one batch where its clock text is
    /// greater than the stored one, and announces the changeset's tables. A changeset without
    /// records does nothing. When a statement fails the whole batch rolls back and the clock
    /// stays.
    QCoro::Task<> merge(CrdtChangeset changeset);

    /// The replicated tables (those with a `modified` column), in schema order.
    virtual QCoro::Task<QStringList> getTables() = 0;
    /// The primary-key columns of `table`, in the table's column order.
    virtual QCoro::Task<QStringList> getTableKeys(QString table) = 0;

protected:
    /// The connection every statement of the store goes through.
    DatabaseApi &api() const { return *m_api; }

private:
    std::unique_ptr<DatabaseApi> m_api;
    // Statement texts come back again and again (the repository's are constants): each is parsed
    // and rewritten once.
    std::unique_ptr<StatementRewrites> m_rewrites;
};

} // namespace orvane
