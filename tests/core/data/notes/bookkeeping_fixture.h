#pragma once

// A note repository over a real encrypted database in a temporary folder, with the attachment
// folder there too. Notes, blocks and versions are put in with SQL: replicated rows through the
// store (so they carry clocks), local rows on the plain connection.

#include "core/app/app_folders.h"
#include "core/data/attachments/attachment_store.h"
#include "core/data/notes/note_repository.h"
#include "core/data/orvane_database.h"
#include "platform/db/db_connection.h"
#include "support/qt_printers.h"
#include "support/sync_wait.h"
#include "support/temp_dir_fixture.h"

#include <QFile>

#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>

namespace orvane::test {

using TestedRepository = NoteRepository;

/// What a test note row holds besides its id; the defaults make a live, visible note.
struct NoteSeed {
    QString notebookId = QStringLiteral("nb");
    std::optional<QString> folderId;
    qint64 createdAt = 1000;
    std::optional<qint64> deletedAt;
    std::optional<QString> audioPath;
    std::optional<QString> audioBackupId;
};

class BookkeepingTest : public TempDirTest
{
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        AppFolders::setRootsForTesting(path(QStringLiteral("data")), path(QStringLiteral("support")), dir());
        m_db = syncWait(OrvaneDatabase::open(QStringLiteral("5a1e0c3d9b7f4e21a8c6d0b2f4e6a8c0"),
                                             QStringLiteral("7d3f1a2b-4c5e-4f60-8a9b-0c1d2e3f4a5b"),
                                             path(QStringLiteral("orvane.db"))));
        m_repo = std::make_unique<TestedRepository>(*m_db);
        addNotebook(QStringLiteral("nb"));
    }
    void TearDown() override
    {
        m_repo.reset();
        if (m_db)
            syncWait(m_db->close());
        m_db.reset();
        AppFolders::resetRootsForTesting();
    }

    NoteRepository &repo() { return *m_repo; }
    OrvaneDatabase &db() { return *m_db; }

    /// A query on the plain connection.
    SqlRows rows(const QString &sql, const QVariantList &arguments = {})
    {
        return syncWait(m_db->crdt().connection().query(sql, arguments));
    }
    /// A write through the replicated store.
    void replicated(const QString &sql, const QVariantList &arguments = {})
    {
        syncWait(m_db->crdt().execute(sql, arguments));
    }

    void addNotebook(const QString &id, std::optional<qint64> deletedAt = std::nullopt)
    {
        replicated(QStringLiteral("INSERT INTO notebooks (id, name, position, created_at, deleted_at) "
                                  "VALUES (?1, ?1, 1000.0, 1, ?2)"),
                   {id, nullable(deletedAt)});
    }
    void addFolder(const QString &id, const QString &notebookId, std::optional<qint64> deletedAt = std::nullopt)
    {
        replicated(QStringLiteral("INSERT INTO folders (id, notebook_id, name, position, deleted_at) "
                                  "VALUES (?1, ?2, ?1, 1000.0, ?3)"),
                   {id, notebookId, nullable(deletedAt)});
    }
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
        replicated(QStringLiteral("DELETE FROM %1 WHERE id = ?1").arg(table), {id});
    }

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
        syncWait(m_db->crdt().connection().execute(
            QStringLiteral("INSERT INTO attachments (id, note_id, ext, bytes, created_at) VALUES (?1, ?2, ?3, ?4, ?5)"),
            {id, noteId, ext, bytes, createdAt}));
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
