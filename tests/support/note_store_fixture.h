#pragma once

// A note repository over a real SQLCipher file in a temporary folder, with the app's folders
// there too. Rows are shaped through the replicated store (so they carry clock columns like the
// app's own) or on the plain connection for local tables, and read back raw on the plain
// connection (tombstones included).

#include "core/app/app_folders.h"
#include "core/data/attachments/attachment_store.h"
#include "core/data/notes/note_repository.h"
#include "core/data/orvane_database.h"
#include "platform/db/db_connection.h"
#include "support/qt_printers.h"
#include "support/sync_wait.h"
#include "support/temp_dir_fixture.h"

#include <QFile>
#include <QUuid>

#include <memory>
#include <optional>

namespace orvane::test {

/// The node id the test store stamps its clock columns with.
inline const QString kNoteStoreNode = QStringLiteral("4f0c2a1e-9b7d-4c1a-8e2f-0a1b2c3d4e5f");

/// What a seeded note row holds besides its id; the defaults make a live, visible note.
struct NoteSeed {
    QString notebookId = QStringLiteral("nb");
    std::optional<QString> folderId;
    qint64 createdAt = 1000;
    std::optional<qint64> deletedAt;
    std::optional<QString> audioPath;
    std::optional<QString> audioBackupId;
};

class NoteStoreTest : public TempDirTest
{
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        AppFolders::setRootsForTesting(path(QStringLiteral("data")), path(QStringLiteral("support")),
                                       path(QStringLiteral("temp")));
        m_db = syncWait(OrvaneDatabase::open(QStringLiteral("note store test key"), kNoteStoreNode,
                                             path(QStringLiteral("orvane.db"))));
        m_repo = std::make_unique<NoteRepository>(*m_db);
    }

    void TearDown() override
    {
        // Closing first lets work still in flight (a detached clean-up after a test's last check)
        // finish or fail against a live repository rather than resume inside a freed one.
        if (m_db)
            syncWait(m_db->close());
        m_repo.reset();
        m_db.reset();
        AppFolders::resetRootsForTesting();
    }

    NoteRepository &repo() { return *m_repo; }
    OrvaneDatabase &db() { return *m_db; }

    // --- Raw reads and writes ---

    /// Rows read on the plain connection (tombstones included).
    SqlRows rows(const QString &sql, const QVariantList &arguments = {})
    {
        return syncWait(m_db->crdt().connection().query(sql, arguments));
    }
    /// The first column of the first row, or null.
    QVariant scalar(const QString &sql, const QVariantList &arguments = {})
    {
        const SqlRows result = rows(sql, arguments);
        return result.isEmpty() ? QVariant() : result.front().valueAt(0);
    }
    /// The first column of every row.
    QStringList column(const QString &sql, const QVariantList &arguments = {})
    {
        QStringList values;
        for (const SqlRow &row : rows(sql, arguments))
            values.append(row.valueAt(0).toString());
        return values;
    }
    /// A write through the replicated store, stamped like the app's own.
    void replicated(const QString &sql, const QVariantList &arguments = {})
    {
        syncWait(m_db->crdt().execute(sql, arguments));
    }
    /// A write on the plain connection.
    void plain(const QString &sql, const QVariantList &arguments = {})
    {
        syncWait(m_db->crdt().connection().execute(sql, arguments));
    }

    static QString uuid() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

    // --- Rows seeded with SQL ---

    /// A notebook row named after its id, trashed at `deletedAt` when given.
    void addNotebook(const QString &id, std::optional<qint64> deletedAt = std::nullopt)
    {
        replicated(QStringLiteral("INSERT INTO notebooks (id, name, position, created_at, deleted_at) "
                                  "VALUES (?1, ?1, 1000.0, 1, ?2)"),
                   {id, nullable(deletedAt)});
    }
    /// A top-level folder row of `notebookId` named after its id, trashed at `deletedAt` when given.
    void addFolder(const QString &id, const QString &notebookId, std::optional<qint64> deletedAt = std::nullopt)
    {
        replicated(QStringLiteral("INSERT INTO folders (id, notebook_id, name, position, deleted_at) "
                                  "VALUES (?1, ?2, ?1, 1000.0, ?3)"),
                   {id, notebookId, nullable(deletedAt)});
    }
    /// A note row (no blocks) titled with its id.
    void addNote(const QString &id, const NoteSeed &seed = {})
    {
        replicated(QStringLiteral("INSERT INTO notes (id, notebook_id, folder_id, title, preview, summary, style, "
                                  "position, created_at, deleted_at, audio_path, audio_backup_id) "
                                  "VALUES (?1, ?2, ?3, ?1, '', '', 'outline', 1000.0, ?4, ?5, ?6, ?7)"),
                   {id, seed.notebookId, nullable(seed.folderId), seed.createdAt, nullable(seed.deletedAt),
                    nullable(seed.audioPath), nullable(seed.audioBackupId)});
    }
    /// Adds a live block at the end of the note's body; returns its id.
    QString addBlock(const QString &noteId, const QString &text)
    {
        const QString id = QStringLiteral("%1-b%2").arg(noteId).arg(++m_blockCount);
        replicated(QStringLiteral("INSERT INTO note_blocks (id, note_id, position, type, text, indent) "
                                  "VALUES (?1, ?2, ?3, 'paragraph', ?4, 0)"),
                   {id, noteId, 1000.0 * m_blockCount, text});
        return id;
    }
    /// Adds a live version whose blocks JSON holds `text` as one paragraph; returns its id.
    QString addVersion(const QString &noteId, const QString &text)
    {
        const QString id = QStringLiteral("%1-v%2").arg(noteId).arg(++m_versionCount);
        const QString blocks = QStringLiteral(R"([{"type":"paragraph","text":"%1","indent":0}])").arg(text);
        replicated(QStringLiteral("INSERT INTO note_versions (id, note_id, created_at, title, style, summary, blocks) "
                                  "VALUES (?1, ?2, 1, 't', 'outline', '', ?3)"),
                   {id, noteId, blocks});
        return id;
    }
    /// Turns a row of a replicated table into a tombstone.
    void tombstone(const QString &table, const QString &id)
    {
        // `table` comes from the test itself.
        replicated(QStringLiteral("DELETE FROM %1 WHERE id = ?1").arg(table), {id});
    }

    /// A fresh notebook, trashed when asked; returns its id.
    QString notebook(bool trashed = false)
    {
        const QString id = uuid();
        addNotebook(id, trashed ? std::optional<qint64>(5) : std::nullopt);
        return id;
    }
    /// A fresh top-level folder of `notebookId`, trashed when asked; returns its id.
    QString folder(const QString &notebookId, bool trashed = false)
    {
        const QString id = uuid();
        addFolder(id, notebookId, trashed ? std::optional<qint64>(5) : std::nullopt);
        return id;
    }
    /// A fresh bare note row (no blocks), trashed at `trashedAt` when given; returns its id.
    QString note(const QString &notebookId, const std::optional<QString> &folderId = std::nullopt,
                 const QString &title = QStringLiteral("Note"), std::optional<qint64> trashedAt = std::nullopt)
    {
        const QString id = uuid();
        replicated(QStringLiteral("INSERT INTO notes (id, notebook_id, folder_id, title, preview, summary, style, "
                                  "position, created_at, updated_at, deleted_at) "
                                  "VALUES (?1, ?2, ?3, ?4, '', '', 'outline', 1000.0, 10, 10, ?5)"),
                   {id, notebookId, nullable(folderId), title, nullable(trashedAt)});
        return id;
    }

    // --- Rows made through the repository ---

    /// A notebook created through the repository.
    QString createNotebook(const QString &name) { return syncWait(repo().createNotebook(name)); }
    /// A folder created through the repository.
    QString createFolder(const QString &notebookId, const QString &name,
                         const std::optional<QString> &parentId = std::nullopt)
    {
        return syncWait(repo().createFolder(notebookId, name, parentId));
    }

    /// One paragraph block per text.
    static QList<NoteBlock> paragraphs(const QStringList &texts)
    {
        QList<NoteBlock> blocks;
        for (const QString &text : texts)
            blocks.append(NoteBlock{QString(), NoteBlockType::paragraph, text, 0});
        return blocks;
    }
    /// A note of paragraphs created through the repository.
    QString create(const QString &title, const QStringList &texts, const QString &notebookId,
                   const std::optional<QString> &folderId = std::nullopt)
    {
        NewNote note;
        note.title = title;
        note.blocks = paragraphs(texts);
        note.notebookId = notebookId;
        note.folderId = folderId;
        return syncWait(repo().createNote(note));
    }

    // --- Attachments ---

    /// Writes an attachment file of `size` bytes under a fresh id; returns the id.
    QString writeImage(const QString &ext = QStringLiteral("png"), int size = 10)
    {
        const QString id = AttachmentStore::mintId();
        syncWait(AttachmentStore::write(id, ext, QByteArray(size, 'x')));
        return id;
    }
    /// Indexes an attachment directly, as an earlier save would have.
    void indexRow(const QString &id, const QString &noteId, const QString &ext = QStringLiteral("png"),
                  qint64 bytes = 10, qint64 createdAt = 1)
    {
        plain(QStringLiteral("INSERT INTO attachments (id, note_id, ext, bytes, created_at) VALUES (?1, ?2, ?3, ?4, ?5)"),
              {id, noteId, ext, bytes, createdAt});
    }
    static bool fileExists(const QString &id, const QString &ext = QStringLiteral("png"))
    {
        return QFile::exists(attachmentFilePath(id, ext));
    }
    /// The markdown of an image token showing the attachment.
    static QString image(const QString &id, const QString &ext = QStringLiteral("png"))
    {
        return QStringLiteral("![](attachments/%1.%2)").arg(id, ext);
    }

    // --- Reading back ---

    /// Notebook and folder of a note row, as "notebook/folder" ("notebook/" at the top level).
    QString placeOf(const QString &noteId)
    {
        const SqlRows found = rows(QStringLiteral("SELECT notebook_id, folder_id FROM notes WHERE id = ?1"), {noteId});
        if (found.isEmpty())
            return {};
        return found.front().valueAt(0).toString() + u'/' + found.front().valueAt(1).toString();
    }
    /// Whether the row of `table` with this id is a tombstone (false for a live row, none for no row).
    std::optional<bool> tombstoned(const QString &table, const QString &id)
    {
        // `table` comes from the test itself.
        const QVariant value = scalar(QStringLiteral("SELECT is_deleted FROM %1 WHERE id = ?1").arg(table), {id});
        if (value.isNull())
            return std::nullopt;
        return value.toInt() != 0;
    }
    /// The ids of `notes`, in order.
    static QStringList ids(const QList<Note> &notes)
    {
        QStringList result;
        for (const Note &note : notes)
            result.append(note.id);
        return result;
    }
    /// The ids of `notebooks`, in order.
    static QStringList idsOf(const QList<Notebook> &notebooks)
    {
        QStringList result;
        for (const Notebook &notebook : notebooks)
            result.append(notebook.id);
        return result;
    }

private:
    template<typename T>
    static QVariant nullable(const std::optional<T> &value)
    {
        return value ? QVariant::fromValue(*value) : QVariant();
    }

    std::unique_ptr<OrvaneDatabase> m_db;
    std::unique_ptr<NoteRepository> m_repo;
    int m_blockCount = 0;
    int m_versionCount = 0;
};

} // namespace orvane::test
