#pragma once

#include "merrow/crdt_table_executor_base.h"

namespace orvane {

/// The schema-time executor: CREATE TABLE gains the clock columns; every other statement runs as
/// written. No arguments are passed on.
class CrdtTableExecutor : public CrdtTableExecutorBase
{
public:
    using CrdtTableExecutorBase::CrdtTableExecutorBase;

protected:
    QCoro::Task<> run(sql::Statement statement, QString sql, QVariantList arguments) override;
    QCoro::Task<> runUnparsed(QString sql, QVariantList arguments) override;
};

} // namespace orvane
