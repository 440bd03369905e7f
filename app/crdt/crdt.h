#pragma once

// The base of the replicated store: the replica's canonical clock, the check of an incoming
// changeset against it before anything is written, and the stream that announces which tables
// changed.

#include "crdt/crdt_changeset.h"
#include "crdt/hlc.h"
#include "platform/state/broadcast.h"

#include <QHash>
#include <QStringList>

#include <optional>

namespace orvane {

/// One change of the store: its clock value and the tables it touched (possibly none).
struct TablesChangedEvent {
    Hlc hlc;
    QStringList tables;

    bool operator==(const TablesChangedEvent &other) const = default;
};

class Crdt
{
public:
    Crdt() = default;
    virtual ~Crdt() = default;
    Crdt(const Crdt &) = delete;
    Crdt &operator=(const Crdt &) = delete;

    /// The node id of the canonical clock. Throws std::logic_error before initialisation.
    QString nodeId() const;
    /// The latest clock value known to this replica. Throws std::logic_error before
    /// initialisation.
    Hlc canonicalTime() const;

    /// Tables-changed events, delivered to each listener while it listens, in order; nothing is
    /// replayed.
    Broadcast<TablesChangedEvent> &onTablesChanged() { return m_tablesChanged; }

    /// The canonical clock merged with every record clock, tables and records in order; the
    /// result is not stored. Throws MergeError for the first record whose "hlc" is not an Hlc
    /// value or whose clock cannot be merged; the error names the record by its table's key
    /// columns from `tableKeys` (by its "id" for a table not listed there) and its clock.
    Hlc validateChangeset(const CrdtChangeset &changeset, const QHash<QString, QStringList> &tableKeys = {}) const;

    /// Moves the canonical clock to `hlc` when it is later, and announces the change, also when
    /// `tables` is empty.
    void onDatasetChanged(const QStringList &tables, const Hlc &hlc);

protected:
    /// Sets the canonical clock when the store is initialised.
    void setCanonicalTime(const Hlc &hlc) { m_canonicalTime = hlc; }
    /// Whether the canonical clock has been set.
    bool isInitialised() const { return m_canonicalTime.has_value(); }

private:
    const Hlc &requireCanonicalTime() const;

    std::optional<Hlc> m_canonicalTime;
    Broadcast<TablesChangedEvent> m_tablesChanged;
};

} // namespace orvane
