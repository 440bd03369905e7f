/*
 * Keeps earlier states of a note as rows of note_versions: takes one when the note differs from
 * the newest stored version, lists them newest first, writes one back over the note, and deletes
 * them. A restore goes through snapshotNote before updateNote, so the state it replaces can be
 * brought back in turn. Rows that are read become NoteVersion values in _buildVersion, and the
 * reads skip rows marked is_deleted.
 */
#include "core/data/notes/note_repository.h"
#include "platform/text/enum_names.h"

#include <QUuid>

using namespace Qt::StringLiterals;

namespace orvane {

namespace {

// _buildVersion looks these columns up by name, so one it reads has to be listed here; their order
// does not matter to it.
const QString kVersionColumns
    = u"id, note_id, created_at, title, style, summary, blocks, alt_generation, raw_transcript"_s;

std::optional<QString> optionalText(const QVariant &value)
{
    return value.isNull() ? std::nullopt : std::optional<QString>(value.toString());
}

// An empty optional becomes a null QVariant, which keeps a missing transcript distinct from an
// empty one.
QVariant nullable(const std::optional<QString> &text)
{
    return text ? QVariant(*text) : QVariant();
}

} // namespace

NoteVersion NoteRepository::_buildVersion(const SqlRow &row)
{
    NoteVersion version;
    version.id = row.value(u"id"_s).toString();
    version.createdAt = row.value(u"created_at"_s).toLongLong();
    version.title = row.value(u"title"_s).toString();
    // Anything but the exact text "prose" reads as outline, null included, so an unknown style
    // never fails the row.
    version.style = row.value(u"style"_s).toString() == u"prose"_s ? NoteStyle::prose : NoteStyle::outline;
    version.summary = splitSummaryLines(optionalText(row.value(u"summary"_s)));
    version.blocks = NoteVersion::decodeBlocks(optionalText(row.value(u"blocks"_s)));
    version.altGeneration = AltGeneration::decode(optionalText(row.value(u"alt_generation"_s)));
    version.rawTranscript = optionalText(row.value(u"raw_transcript"_s));
    return version;
}

// Takes no version of a note without blocks, even when its title or summary has text.
QCoro::Task<void> NoteRepository::snapshotNote(QString noteId)
{
    auto reading = getNote(noteId);
    const std::optional<Note> note = co_await reading;
    if (!note || note->blocks.isEmpty())
        co_return;

    // The six values as stored: comparing their texts makes equality exact.
    const QVariantList values{
        note->title,
        enumName(note->style),
        note->summary.join(u'\n'),
        NoteVersion::encodeBlocks(note->blocks),
        note->altGeneration ? QVariant(note->altGeneration->encode()) : QVariant(),
        nullable(note->rawTranscript),
    };

    // rowid breaks a tie between versions taken within one millisecond.
    auto readingNewest = m_database.crdt().query(
        u"SELECT title, style, summary, blocks, alt_generation, raw_transcript FROM note_versions "
        "WHERE note_id = ?1 AND is_deleted = 0 ORDER BY created_at DESC, rowid DESC LIMIT 1"_s,
        {noteId});
    const SqlRows newest = co_await readingNewest;
    if (!newest.isEmpty()) {
        // The comparison goes by index: the SELECT above names its columns in the order of
        // `values`, and ?4 to ?9 of the INSERT below take them in that order too. A new column
        // belongs in all three places.
        const QVariantList stored = newest.front().values();
        bool same = stored.size() == values.size();
        for (qsizetype i = 0; same && i < values.size(); ++i) {
            const QVariant &a = stored.at(i);
            const QVariant &b = values.at(i);
            // A null matches only a null; a stored null against an empty text counts as a change
            // and leads to a new version.
            same = a.isNull() == b.isNull() && (a.isNull() || a.toString() == b.toString());
        }
        if (same)
            co_return;
    }

    QVariantList row{QUuid::createUuid().toString(QUuid::WithoutBraces), noteId, _now()};
    // Appends the six values one by one, giving 3 + 6 = 9 entries for ?1 to ?9.
    row.append(values);
    auto inserting = m_database.crdt().execute(
        u"INSERT INTO note_versions (id, note_id, created_at, title, style, summary, blocks, alt_generation, "
        "raw_transcript) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)"_s,
        row);
    co_await inserting;
}

QCoro::Task<QList<NoteVersion>> NoteRepository::getNoteVersions(QString noteId)
{
    auto reading = m_database.crdt().query(u"SELECT %1 FROM note_versions WHERE note_id = ?1 AND is_deleted = 0 "
                                           "ORDER BY created_at DESC, rowid DESC"_s.arg(kVersionColumns),
                                           {noteId});
    const SqlRows rows = co_await reading;
    QList<NoteVersion> versions;
    versions.reserve(rows.size());
    for (const SqlRow &row : rows)
        versions.append(_buildVersion(row));
    co_return versions;
}

QCoro::Task<void> NoteRepository::restoreNoteVersion(QString noteId, QString versionId)
{
    auto reading = m_database.crdt().query(
        u"SELECT %1 FROM note_versions WHERE id = ?1 AND is_deleted = 0"_s.arg(kVersionColumns), {versionId});
    const SqlRows rows = co_await reading;
    if (rows.isEmpty())
        co_return;
    const NoteVersion version = _buildVersion(rows.front());

    // A trashed or gone note takes no restore: without this check the alternate generation of a
    // trashed note would still be cleared below.
    auto readingNote = getNote(noteId);
    const std::optional<Note> note = co_await readingNote;
    if (!note)
        co_return;

    // Has to finish before updateNote overwrites the state it saves.
    auto snapshotting = snapshotNote(noteId);
    co_await snapshotting;

    NoteUpdate changes;
    changes.title = version.title;
    changes.style = version.style;
    changes.summary = version.summary;
    // Being set, the body makes updateNote reconcile the block rows and index the attachments
    // again, here without staged copies.
    changes.blocks = version.blocks;
    changes.altGeneration = version.altGeneration;
    changes.rawTranscript = version.rawTranscript;
    auto updating = updateNote(noteId, changes);
    co_await updating;

    // updateNote takes an empty altGeneration as "keep the current one", so a version without one
    // needs this separate write.
    if (!version.altGeneration) {
        auto clearing = clearAltGeneration(noteId);
        co_await clearing;
    }
}

QCoro::Task<void> NoteRepository::clearNoteVersions(QString noteId)
{
    auto deleting = m_database.crdt().execute(u"DELETE FROM note_versions WHERE note_id = ?1"_s, {noteId});
    co_await deleting;
    // Runs once the delete has finished, so the reclaim meets the note without its versions.
    auto reclaiming = reclaimUnreferencedAttachments(noteId);
    co_await reclaiming;
}

} // namespace orvane
