/*
 * Reshapes and inspects changesets as rows per table, without any database or network access.
 * Splitting bounds the rows of a piece and combining joins changesets again, both keeping row
 * order within a table. The filter and the tracker work on row clocks, which arrive either as Hlc
 * values or as text. The tracker alone touches service state: it raises the restored-own clock,
 * which a push can then hand to the filter so that rows which came back from the account are not
 * sent again.
 */
#include "core/sync/sync_service.h"

#include "merrow/merrow.h"

using namespace Qt::Literals::StringLiterals;

namespace orvane {

namespace {

// A record's clock as a value; none when it has none.
std::optional<Hlc> recordClock(const SqlRow &record)
{
    const QVariant clock = record.value(u"hlc"_s);
    if (clock.metaType() == QMetaType::fromType<Hlc>())
        return clock.value<Hlc>();
    // Text that is not a clock value makes the parse throw, so a malformed clock ends the caller's
    // work instead of counting as no clock.
    if (clock.typeId() == QMetaType::QString)
        return Hlc::parse(clock.toString());
    return std::nullopt;
}

} // namespace

// With 1000 rows in a first table and 300 in a second, the pieces hold 600 rows, then 400 and 200,
// then the last 100. A changeset without rows gives an empty list.
QList<CrdtChangeset> SyncService::splitChangeset(const CrdtChangeset &changeset)
{
    QList<CrdtChangeset> pieces;
    CrdtChangeset current;
    qsizetype held = 0;
    for (const auto &[table, records] : changeset.tables()) {
        qsizetype taken = 0;
        while (taken < records.size()) {
            // A full piece is closed only when another row is waiting, so exactly 600 rows give
            // one piece and no empty one after it.
            if (held == kBatchRecords) {
                pieces.append(std::move(current));
                current = CrdtChangeset();
                held = 0;
            }
            const qsizetype count = std::min(kBatchRecords - held, records.size() - taken);
            SqlRows rows = current.records(table);
            rows.append(records.mid(taken, count));
            current.insert(table, std::move(rows));
            taken += count;
            held += count;
        }
    }
    if (held > 0)
        pieces.append(std::move(current));
    return pieces;
}

CrdtChangeset SyncService::combineChangesets(const QList<CrdtChangeset> &changesets)
{
    CrdtChangeset combined;
    for (const CrdtChangeset &changeset : changesets) {
        for (const auto &[table, records] : changeset.tables()) {
            // Rows are joined without comparing them: a record present in two changesets appears
            // twice, the earlier one first.
            SqlRows rows = combined.records(table);
            rows.append(records);
            combined.insert(table, std::move(rows));
        }
    }
    return combined;
}

QSet<QString> SyncService::touchedNotes(const CrdtChangeset &changeset)
{
    QSet<QString> ids;
    const auto collect = [&](const QString &table, const QString &column) {
        for (const SqlRow &record : changeset.records(table)) {
            const QVariant id = record.value(column);
            if (id.typeId() == QMetaType::QString)
                ids.insert(id.toString());
        }
    };
    collect(u"notes"_s, u"id"_s);
    collect(u"note_blocks"_s, u"note_id"_s);
    return ids;
}

CrdtChangeset SyncService::_dropRestoredRows(const CrdtChangeset &changeset, const Hlc &through)
{
    CrdtChangeset kept;
    for (const auto &[table, records] : changeset.tables()) {
        SqlRows rows;
        for (const SqlRow &record : records) {
            const std::optional<Hlc> clock = recordClock(record);
            // The comparison is strict, so a row whose clock equals the bound is dropped, and so
            // is a row without a clock.
            if (clock && clock->compareTo(through) > 0)
                rows.append(record);
        }
        if (!rows.isEmpty())
            kept.insert(table, std::move(rows));
    }
    return kept;
}

void SyncService::_trackRestoredOwn(const QList<CrdtChangeset> &changesets)
{
    const QString nodeId = _crdt().nodeId();
    // The text form of a clock ends with a dash and the node id, so the suffix test spares parsing
    // the text clocks of other devices.
    const QString ownSuffix = u'-' + nodeId;
    for (const CrdtChangeset &changeset : changesets) {
        for (const auto &[table, records] : changeset.tables()) {
            for (const SqlRow &record : records) {
                const QVariant clock = record.value(u"hlc"_s);
                std::optional<Hlc> own;
                if (clock.metaType() == QMetaType::fromType<Hlc>()) {
                    if (clock.value<Hlc>().nodeId() == nodeId)
                        own = clock.value<Hlc>();
                } else if (clock.typeId() == QMetaType::QString && clock.toString().endsWith(ownSuffix)) {
                    own = Hlc::parse(clock.toString());
                }
                // The clock only moves up, so the order in which pages or rows are seen does not
                // matter.
                if (own && (!m_restoredOwn || own->compareTo(*m_restoredOwn) > 0))
                    m_restoredOwn = own;
            }
        }
    }
}

} // namespace orvane
