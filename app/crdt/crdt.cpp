/*
 * Guards the replica's canonical clock. validateChangeset() works out the clock that seeing every
 * record would give, without storing it; onDatasetChanged() moves the stored clock, never back,
 * before it tells listeners. Both throw std::logic_error until the clock is set.
 */
#include "crdt/crdt.h"

#include "crdt/merge_error.h"

#include <stdexcept>

using namespace Qt::Literals::StringLiterals;

namespace orvane {

const Hlc &Crdt::requireCanonicalTime() const
{
    if (!m_canonicalTime)
        throw std::logic_error("The replicated store is used before it was initialised");
    return *m_canonicalTime;
}

QString Crdt::nodeId() const
{
    return requireCanonicalTime().nodeId();
}

Hlc Crdt::canonicalTime() const
{
    return requireCanonicalTime();
}

Hlc Crdt::validateChangeset(const CrdtChangeset &changeset, const QHash<QString, QStringList> &tableKeys) const
{
    Hlc merged = requireCanonicalTime();
    for (const auto &[table, records] : changeset.tables()) {
        const QStringList keys = tableKeys.value(table);
        for (const auto &record : records) {
            try {
                const QVariant clock = record.value(u"hlc"_s);
                // Checked first because value<Hlc>() on a wrong type would yield a zero clock,
                // which merge() passes over as old.
                if (clock.metaType() != QMetaType::fromType<Hlc>()) {
                    throw ChangesetFormatException(
                        !clock.isValid() ? u"The record has no clock value"_s
                        : clock.typeId() == QMetaType::QString
                            ? u"The record clock is text, not a clock value"_s
                            : u"The record clock is %1, not a clock value"_s
                                  .arg(QString::fromLatin1(clock.metaType().name())));
                }
                // The running result keeps this replica's node id, so a newer record carrying that
                // id fails here, while older ones change nothing.
                merged = merged.merge(clock.value<Hlc>());
            } catch (const CrdtException &error) {
                throw MergeError(std::current_exception(), error.message(), table, record, keys);
            } catch (const std::exception &error) {
                throw MergeError(std::current_exception(), QString::fromUtf8(error.what()), table, record, keys);
            } catch (...) {
                throw MergeError(std::current_exception(), u"Unknown error"_s, table, record, keys);
            }
        }
    }
    return merged;
}

void Crdt::onDatasetChanged(const QStringList &tables, const Hlc &hlc)
{
    if (hlc > requireCanonicalTime())
        m_canonicalTime = hlc;
    // Emitted last, so a listener that asks for canonicalTime() gets at least this hlc.
    m_tablesChanged.emit(TablesChangedEvent{hlc, tables});
}

} // namespace orvane
