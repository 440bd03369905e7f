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
    QString table;
    bool touches = true;

    if (auto *create = std::get_if<sql::CreateTableStatement>(&statement.node)) {
        ClockStamping::addClockColumns(*create);
        table = create->name;
        sql = sql::writeSql(statement);
    } else if (auto *insert = std::get_if<sql::InsertStatement>(&statement.node)) {
        ClockStamping::stampInsert(*insert, n);
        table = insert->table;
        sql = sql::writeSql(statement);
        arguments = withClock(std::move(arguments), false, hlcText(), m_hlc.nodeId());
    } else if (auto *update = std::get_if<sql::UpdateStatement>(&statement.node)) {
        ClockStamping::stampUpdate(*update, n);
        table = update->table.name;
        sql = sql::writeSql(statement);
        arguments = withClock(std::move(arguments), false, hlcText(), m_hlc.nodeId());
    } else if (auto *del = std::get_if<sql::DeleteStatement>(&statement.node)) {
        table = del->table.name;
        const sql::Statement tombstone{ClockStamping::deleteAsTombstone(std::move(*del), n)};
        sql = sql::writeSql(tombstone);
        arguments = withClock(std::move(arguments), true, hlcText(), m_hlc.nodeId());
    } else {
        touches = false;
        if (numbered)
            sql = sql::writeSql(statement);
    }

    // Named before awaiting: GCC 12 may destroy a co_await expression's temporaries twice.
    auto running = api().execute(std::move(sql), std::move(arguments));
    co_await running;
    if (touches)
        touch(table);
}

QCoro::Task<> CrdtWriteExecutor::runUnparsed(QString sql, QVariantList arguments)
{
    auto running = api().execute(std::move(sql), std::move(arguments));
    co_await running;
}

} // namespace orvane
