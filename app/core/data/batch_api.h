#pragma once

#include "merrow/database_api.h"
#include "platform/db/db_batch.h"

namespace orvane {

/// The WriteApi of a batch on the plain connection: execute() only queues the statement in the
/// batch, which runs when the connection commits it.
class BatchApi final : public WriteApi
{
public:
    /// Queues into `batch`, which must outlive this object.
    explicit BatchApi(DbBatch &batch)
        : m_batch(batch)
    {
    }

    /// Queues `sql` with `arguments`.
    void execute(const QString &sql, const QVariantList &arguments = {}) override { m_batch.execute(sql, arguments); }

private:
    DbBatch &m_batch;
};

} // namespace orvane
