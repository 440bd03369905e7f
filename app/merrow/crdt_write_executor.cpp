#include "merrow/crdt_write_executor.h"

#include "merrow/clock_stamping.h"
#include "merrow/sql_util.h"
#include "platform/sql/sql_writer.h"

namespace orvane {

CrdtWriteExecutor::CrdtWriteExecutor(DatabaseApi &api, Hlc hlc)
    : CrdtTableExecutorBase(api)
    , m_hlc(std::move(hlc))
{
}

QString CrdtWriteExecutor::hlcText() const
{
    if (!m_hlcText)
        m_hlcText = m_hlc.toString();
    return *m_hlcText;
}

void CrdtWriteExecutor::touch(const QString &table)
{
    if (!m_touchedTables.contains(table))
        m_touchedTables.append(table);
}

namespace {

// Built outside the coroutine: g++ 12 cannot keep an initializer list in a coroutine frame.
QVariantList withClock(QVariantList arguments, bool tombstone, const QString &hlcText, const QString &nodeId)
{
    if (tombstone)
        arguments.append(qint64(1));
    arguments.append(hlcText);
    arguments.append(nodeId);
    arguments.append(hlcText);
    return arguments;
}

} // namespace

QCoro::Task<> CrdtWriteExecutor::run(sql::Statement statement, QString sql, QVariantList arguments)
{
    const bool numbered = SqlUtil::transformAutomaticExplicit(statement) > 0;
    const qsizetype n = arguments.size();

    if (auto *create = std::get_if<sql::CreateTableStatement>(&statement.node)) {
        ClockStamping::addClockColumns(*create);
        co_await api().execute(sql::writeSql(statement), std::move(arguments));
        touch(create->name);
    } else if (auto *insert = std::get_if<sql::InsertStatement>(&statement.node)) {
        ClockStamping::stampInsert(*insert, n);
        co_await api().execute(sql::writeSql(statement), withClock(std::move(arguments), false, hlcText(), m_hlc.nodeId()));
        touch(insert->table);
    } else if (auto *update = std::get_if<sql::UpdateStatement>(&statement.node)) {
        ClockStamping::stampUpdate(*update, n);
        co_await api().execute(sql::writeSql(statement), withClock(std::move(arguments), false, hlcText(), m_hlc.nodeId()));
        touch(update->table.name);
    } else if (auto *del = std::get_if<sql::DeleteStatement>(&statement.node)) {
        const QString table = del->table.name;
        sql::Statement tombstone{ClockStamping::deleteAsTombstone(std::move(*del), n)};
        co_await api().execute(sql::writeSql(tombstone), withClock(std::move(arguments), true, hlcText(), m_hlc.nodeId()));
        touch(table);
    } else {
        // Kept out of the co_await expression: g++ 12 destroys a conditional's temporary there twice.
        if (numbered)
            sql = sql::writeSql(statement);
        co_await api().execute(std::move(sql), std::move(arguments));
    }
}

QCoro::Task<> CrdtWriteExecutor::runUnparsed(QString sql, QVariantList arguments)
{
    co_await api().execute(std::move(sql), std::move(arguments));
}

} // namespace orvane
