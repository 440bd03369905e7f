#pragma once

#include "merrow/crdt_write_executor.h"

namespace orvane {

/// The executor that Merrow.execute and the body of Merrow.transaction receive: a write executor
/// that can also read.
class CrdtExecutor : public CrdtWriteExecutor
{
public:
    using CrdtWriteExecutor::CrdtWriteExecutor;

    /// Runs a query with its bare placeholders numbered; reads are not rewritten, so tombstones
    /// come back like any row.
    QCoro::Task<SqlRows> query(QString sql, QVariantList arguments = {});

    /// The connection or open transaction itself, for local tables (the search index, the
    /// attachment index) whose rows must change together with the replicated rows of the same
    /// write: statements sent here are neither rewritten nor stamped, and touch no table.
    DatabaseApi &unstamped() const { return api(); }
};

} // namespace orvane
