/*
 * Keeps attachment files and their rows in the attachments table in step with the note text that
 * refers to them. References to files owned by another note are first turned into references to
 * fresh copies; once the blocks are stored, _reconcileAttachments indexes what they mention, then
 * removes staged files and rows the note no longer uses. A row has one owning note, and it stays
 * while that note's live blocks or versions name its id. The remaining methods gather ids and file
 * names across notes.
 */
#include "core/data/notes/note_repository.h"

#include "core/data/attachments/attachment_refs.h"
#include "core/data/attachments/attachment_store.h"
#include "core/data/executor_api.h"
#include "core/data/id_chunks.h"
#include "platform/db/db_connection.h"

#include <QHash>

using namespace Qt::Literals::StringLiterals;

namespace orvane {

namespace {

// Keeps the order of ids, so the first one binds to ?1, the second to ?2 and so on.
QVariantList idArguments(const QStringList &ids)
{
    return QVariantList(ids.cbegin(), ids.cend());
}

const QString kRowColumns = u"id, note_id, ext, bytes, created_at, backed_up_at"_s;

// The connection beneath crdt(): statements sent through it do not pass through that layer.
DbConnection &plain(OrvaneDatabase &database)
{
    return database.crdt().connection();
}

QList<AttachmentRow> toAttachmentRows(const SqlRows &rows)
{
    QList<AttachmentRow> result;
    result.reserve(rows.size());
    for (const auto &row : rows)
        result.append(AttachmentRow::fromRow(row));
    return result;
}

// Adds to ids instead of replacing it, so one set can pool blocks and versions. The column is
// scanned as raw text, whatever structure it holds.
void addReferencedIds(QSet<QString> &ids, const SqlRows &rows, const QString &column)
{
    for (const auto &row : rows) {
        const auto found = referencedAttachmentIds(row.value(column).toString());
        for (const auto &id : found)
            ids.insert(id);
    }
}

// The last segment of a stored path; paths written on another platform may use either separator.
QString baseName(const QString &path)
{
    // With no slash lastIndexOf gives -1, so mid(0) keeps the whole string. For C:\rec\a.m4a this
    // step changes nothing and the next one leaves a.m4a.
    const QString afterSlash = path.mid(path.lastIndexOf(u'/') + 1);
    return afterSlash.mid(afterSlash.lastIndexOf(u'\\') + 1);
}

} // namespace

// Gives the body its own copy of each attachment another note owns, so that removing that note's
// file cannot break this one. If note A owns image a and its text is pasted into note B, a is
// copied under a new id and B's body names the copy. Without a noteId there is no owner to match,
// so any indexed attachment is copied. The copies have no rows yet: they come back in staged and
// must reach _indexAttachments with the save.
QCoro::Task<CanonicalBody> NoteRepository::canonicalizeAttachmentRefs(std::optional<QString> noteId, QString body,
                                                                      AttachmentFetchCallback fetch)
{
    CanonicalBody result{body, {}};
    // Scanned from the original body, while replacements go into result.body, so rewriting does
    // not disturb the loop.
    const auto refs = referencedAttachments(body);
    for (const auto &ref : refs) {
        auto reading = plain(m_database).query(u"SELECT note_id FROM attachments WHERE id = ?1"_s, {ref.id});
        const SqlRows owners = co_await reading;
        // No row: staged for this body, or written by another device; either way not borrowed.
        if (owners.isEmpty())
            continue;
        if (noteId && owners.front().value(u"note_id"_s).toString() == *noteId)
            continue;

        auto copying = AttachmentStore::copy(ref.id, ref.ext);
        std::optional<StagedAttachment> copy = co_await copying;
        // The first copy can fail because the file is not on this device; fetch gets one chance to
        // bring it here before a second try.
        if (!copy && fetch) {
            auto fetching = fetch(ref.id, ref.ext);
            const bool fetched = co_await fetching;
            if (fetched) {
                auto retrying = AttachmentStore::copy(ref.id, ref.ext);
                copy = co_await retrying;
            }
        }
        // With no copy to point at, the reference stays as it was written.
        if (!copy)
            continue;
        result.staged.append(*copy);
        result.body.replace(attachmentRef(ref.id, ref.ext), attachmentRef(copy->id, copy->ext));
    }
    co_return result;
}

// The blocks must already be stored when this runs. The last step judges by note_blocks, so
// against older text it would find the newly indexed attachments unreferenced and delete them.
QCoro::Task<void> NoteRepository::_reconcileAttachments(QString noteId, QList<NoteBlock> blocks,
                                                        std::optional<QList<StagedAttachment>> staged)
{
    ExecutorApi plainApi(plain(m_database));
    // Named before awaiting: GCC 12 may destroy a co_await expression's temporaries twice.
    auto indexing = _indexAttachments(plainApi, noteId, std::move(blocks), std::move(staged));
    QList<StagedAttachment> unclaimed = co_await indexing;
    auto settling = _settleAttachments(std::move(noteId), std::move(unclaimed));
    co_await settling;
}

// Inserts a row for each referenced attachment that has none and returns the staged entries the
// blocks do not mention. It deletes no files itself; _settleAttachments does that with the
// returned list.
QCoro::Task<QList<StagedAttachment>> NoteRepository::_indexAttachments(DatabaseApi &api, QString noteId,
                                                                       QList<NoteBlock> blocks,
                                                                       std::optional<QList<StagedAttachment>> staged)
{
    const qint64 now = _now();
    QStringList texts;
    texts.reserve(blocks.size());
    for (const auto &block : blocks)
        texts.append(block.text);
    const auto refs = referencedAttachments(texts.join(u'\n'));

    // Entries are taken out as references claim them, so what is left at the end was staged but
    // not used.
    QHash<QString, StagedAttachment> unclaimed;
    if (staged) {
        for (const auto &entry : *staged)
            unclaimed.insert(entry.id, entry);
    }

    QStringList refIds;
    for (const auto &ref : refs)
        refIds.append(ref.id);
    QSet<QString> indexed;
    for (const auto &chunk : chunkIds(refIds)) {
        const QString sql = u"SELECT id FROM attachments WHERE id IN (%1)"_s.arg(numberedPlaceholders(chunk.size()));
        auto reading = api.query(sql, idArguments(chunk));
        const SqlRows rows = co_await reading;
        for (const auto &row : rows)
            indexed.insert(row.value(u"id"_s).toString());
    }

    QList<QVariantList> inserts;
    for (const auto &ref : refs) {
        // Indexed already, by this note or another: an attachment never changes owner.
        if (indexed.contains(ref.id)) {
            // Still counts as claimed: left in the map, its file would be deleted as dropped.
            unclaimed.remove(ref.id);
            continue;
        }
        // A staged entry already carries its size; for the rest the file is measured on disk, and
        // an empty result means there is no file.
        std::optional<qint64> size;
        if (const auto entry = unclaimed.find(ref.id); entry != unclaimed.end()) {
            size = entry->bytes;
            unclaimed.erase(entry);
        } else {
            auto measuring = AttachmentStore::length(ref.id, ref.ext);
            size = co_await measuring;
        }
        // Neither staged nor on disk (another device's image, never fetched): nothing to index.
        if (size)
            inserts.append({ref.id, noteId, ref.ext, *size, now});
    }
    if (!inserts.isEmpty()) {
        // The ids were looked up before this write, so a row may have appeared since. ON CONFLICT
        // then keeps the existing row and its owner.
        auto inserting = api.executeBatch([inserts](WriteApi &batch) {
            for (const auto &arguments : inserts)
                batch.execute(u"INSERT INTO attachments (id, note_id, ext, bytes, created_at) "
                              "VALUES (?1, ?2, ?3, ?4, ?5) ON CONFLICT (id) DO NOTHING"_s,
                              arguments);
        });
        co_await inserting;
    }

    // Staged for this body but dropped from it again before the save, in the order given.
    QList<StagedAttachment> dropped;
    if (staged) {
        // Walks the list because QHash has no stable order. remove() is true just once per id, so
        // an entry staged twice is returned once.
        for (const auto &entry : *staged) {
            if (unclaimed.remove(entry.id))
                dropped.append(entry);
        }
    }
    co_return dropped;
}

// Dropped entries never got a row from this save, so the row-based reclaim would not find them and
// their files are removed directly first.
QCoro::Task<void> NoteRepository::_settleAttachments(QString noteId, QList<StagedAttachment> dropped)
{
    for (const auto &entry : dropped) {
        auto removing = AttachmentStore::remove(entry.id, entry.ext);
        co_await removing;
    }
    auto reclaiming = reclaimUnreferencedAttachments(std::move(noteId));
    co_await reclaiming;
}

// Removes the note's attachments that neither its live blocks nor its live versions mention, and
// returns their ids. With rows a, b and c, a named in a block and b in a version, only c goes.
QCoro::Task<QStringList> NoteRepository::reclaimUnreferencedAttachments(QString noteId)
{
    auto readingRows = attachmentsForNote(noteId);
    const QList<AttachmentRow> rows = co_await readingRows;
    if (rows.isEmpty())
        co_return QStringList();

    QSet<QString> referenced;
    auto readingBlocks = plain(m_database).query(
        u"SELECT text FROM note_blocks WHERE note_id = ?1 AND is_deleted = 0"_s, {noteId});
    const SqlRows blockRows = co_await readingBlocks;
    addReferencedIds(referenced, blockRows, u"text"_s);
    // Versions count too, so an image deleted from the current text survives while an older
    // version shows it.
    auto readingVersions = plain(m_database).query(
        u"SELECT blocks FROM note_versions WHERE note_id = ?1 AND is_deleted = 0"_s, {noteId});
    const SqlRows versionRows = co_await readingVersions;
    addReferencedIds(referenced, versionRows, u"blocks"_s);

    QList<AttachmentRow> unreferenced;
    QStringList ids;
    for (const auto &row : rows) {
        if (referenced.contains(row.id))
            continue;
        unreferenced.append(row);
        ids.append(row.id);
    }
    auto forgetting = _forgetAttachments(unreferenced);
    co_await forgetting;
    co_return ids;
}

QCoro::Task<QList<AttachmentRow>> NoteRepository::attachmentsForNote(QString noteId)
{
    // arg() fills %1 with the column list; ?1 is left for the database to bind.
    auto reading
        = plain(m_database).query(u"SELECT %1 FROM attachments WHERE note_id = ?1"_s.arg(kRowColumns), {noteId});
    const SqlRows rows = co_await reading;
    co_return toAttachmentRows(rows);
}

QCoro::Task<QList<AttachmentRow>> NoteRepository::_attachmentsForNotes(QStringList noteIds)
{
    QList<AttachmentRow> result;
    for (const auto &chunk : chunkIds(noteIds)) {
        auto reading = plain(m_database).query(u"SELECT %1 FROM attachments WHERE note_id IN (%2)"_s.arg(
                                                   kRowColumns, numberedPlaceholders(chunk.size())),
                                               idArguments(chunk));
        const SqlRows rows = co_await reading;
        result.append(toAttachmentRows(rows));
    }
    co_return result;
}

// Deletes rows only: the files stay and no signal is emitted, unlike _forgetAttachments.
QCoro::Task<void> NoteRepository::removeAttachmentRows(QStringList ids)
{
    if (ids.isEmpty())
        co_return;
    // Capturing ids by reference holds because it lives in the coroutine frame until the batch has
    // been awaited.
    auto removing = plain(m_database).executeBatch([&ids](DbBatch &batch) {
        for (const auto &chunk : chunkIds(ids))
            batch.execute(u"DELETE FROM attachments WHERE id IN (%1)"_s.arg(numberedPlaceholders(chunk.size())),
                          idArguments(chunk));
    });
    co_await removing;
}

// Rows go before files, so stopping midway leaves a file without a row, not a row whose file is
// gone. An empty list returns early and emits nothing.
QCoro::Task<void> NoteRepository::_forgetAttachments(QList<AttachmentRow> rows)
{
    if (rows.isEmpty())
        co_return;
    QStringList ids;
    ids.reserve(rows.size());
    for (const auto &row : rows)
        ids.append(row.id);
    auto removingRows = removeAttachmentRows(ids);
    co_await removingRows;
    for (const auto &row : rows) {
        auto removingFile = AttachmentStore::remove(row.id, row.ext);
        co_await removingFile;
    }
    // Emitted last, when the rows and files have been dealt with.
    m_attachmentsReclaimed.emit(ids);
}

// Covers notes with is_deleted = 0 and does not look at deleted_at, so trashed notes still hold
// their attachments. LIKE merely narrows the rows; the ids come from parsing the text.
QCoro::Task<QSet<QString>> NoteRepository::liveAttachmentReferences(bool includeVersions)
{
    QSet<QString> ids;
    auto readingBlocks = plain(m_database).query(
        u"SELECT b.text FROM note_blocks b JOIN notes n ON n.id = b.note_id "
        "WHERE b.is_deleted = 0 AND n.is_deleted = 0 AND b.text LIKE '%attachments/%'"_s);
    const SqlRows blockRows = co_await readingBlocks;
    addReferencedIds(ids, blockRows, u"text"_s);
    if (includeVersions) {
        auto readingVersions = plain(m_database).query(
            u"SELECT v.blocks FROM note_versions v JOIN notes n ON n.id = v.note_id "
            "WHERE v.is_deleted = 0 AND n.is_deleted = 0 AND v.blocks LIKE '%attachments/%'"_s);
        const SqlRows versionRows = co_await readingVersions;
        addReferencedIds(ids, versionRows, u"blocks"_s);
    }
    co_return ids;
}

QCoro::Task<QSet<QString>> NoteRepository::indexedAttachmentIds()
{
    auto reading = plain(m_database).query(u"SELECT id FROM attachments"_s);
    const SqlRows rows = co_await reading;
    QSet<QString> ids;
    for (const auto &row : rows)
        ids.insert(row.value(u"id"_s).toString());
    co_return ids;
}

// Collects file names rather than full paths, since the directory part can differ between devices.
// A note may add a name, a backup id or both; a NULL column reads as an empty string and is
// skipped.
QCoro::Task<LiveAudioReferences> NoteRepository::liveAudioReferences()
{
    auto reading = plain(m_database).query(
        u"SELECT audio_path, audio_backup_id FROM notes "
        "WHERE is_deleted = 0 AND (audio_path IS NOT NULL OR audio_backup_id IS NOT NULL)"_s);
    const SqlRows rows = co_await reading;
    LiveAudioReferences references;
    for (const auto &row : rows) {
        const QString path = row.value(u"audio_path"_s).toString();
        if (!path.isEmpty())
            references.basenames.insert(baseName(path));
        const QString backupId = row.value(u"audio_backup_id"_s).toString();
        if (!backupId.isEmpty())
            references.backupIds.insert(backupId);
    }
    co_return references;
}

} // namespace orvane
