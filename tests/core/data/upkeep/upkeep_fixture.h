#pragma once

// The note store fixture with helpers for rows of a chosen age: tombstones are written straight
// onto the plain connection with the clock text this device would have stamped at that time.

#include "crdt/hlc.h"
#include "platform/time/time_text.h"
#include "support/note_store_fixture.h"

namespace orvane::test {

class UpkeepStoreTest : public NoteStoreTest
{
protected:
    /// The first column of the first row as an integer.
    qint64 count(const QString &sql, const QVariantList &arguments = {})
    {
        return scalar(sql, arguments).toLongLong();
    }

    /// Epoch microseconds of an ISO 8601 instant.
    static qint64 micros(const QString &iso) { return *parseIsoDateTime(iso); }
    /// The clock text of an ISO 8601 instant, as this device stamps it.
    static QString stamp(const QString &iso) { return Hlc(micros(iso), 0, kNoteStoreNode).toString(); }

    /// A block row of note "n" with the given tombstone flag and clock stamp.
    void block(const QString &id, bool deleted, const QString &iso)
    {
        plain(QStringLiteral("INSERT INTO note_blocks (id, note_id, position, type, text, indent, is_deleted, hlc, "
                             "node_id, modified) VALUES (?1, 'n', 1000.0, 'paragraph', 'x', 0, ?2, ?3, ?4, ?3)"),
              {id, deleted ? 1 : 0, stamp(iso), kNoteStoreNode});
    }
};

} // namespace orvane::test
