#pragma once

// A note repository over a real SQLCipher file in a temporary folder, with helpers that shape
// the store through the replicated store (so rows carry clock columns) or read it raw.

#include "core/app/app_folders.h"
#include "core/data/notes/note_repository.h"
#include "core/data/orvane_database.h"
#include "platform/db/db_connection.h"
#include "support/qt_printers.h"
#include "support/sync_wait.h"
#include "support/temp_dir_fixture.h"

#include <QUuid>

#include <memory>

namespace orvane::test {

class NoteStoreTest : public TempDirTest
{
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        AppFolders::setRootsForTesting(path(QStringLiteral("data")), path(QStringLiteral("support")),
                                       path(QStringLiteral("temp")));
        m_db = syncWait(OrvaneDatabase::open(QStringLiteral("note store test key"),
                                             QStringLiteral("4f0c2a1e-9b7d-4c1a-8e2f-0a1b2c3d4e5f"),
                                             path(QStringLiteral("orvane.db"))));
        m_repo = std::make_unique<NoteRepository>(*m_db);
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

    /// A notebook, trashed when asked.
    QString notebook(bool trashed = false)
    {
        const QString id = uuid();
        replicated(QStringLiteral("INSERT INTO notebooks (id, name, position, created_at, deleted_at) "
                                  "VALUES (?1, 'Book', 1000.0, 1, ?2)"),
                   {id, trashed ? QVariant(qint64(5)) : QVariant()});
        return id;
    }
    /// A folder of `notebookId`, trashed when asked.
    QString folder(const QString &notebookId, bool trashed = false)
    {
        const QString id = uuid();
        replicated(QStringLiteral("INSERT INTO folders (id, notebook_id, parent_id, name, position, deleted_at) "
                                  "VALUES (?1, ?2, NULL, 'Folder', 1000.0, ?3)"),
                   {id, notebookId, trashed ? QVariant(qint64(5)) : QVariant()});
        return id;
    }

    /// One paragraph block per text.
    static QList<NoteBlock> paragraphs(const QStringList &texts)
    {
        QList<NoteBlock> blocks;
        for (const QString &text : texts)
            blocks.append(NoteBlock{QString(), NoteBlockType::paragraph, text, 0});
        return blocks;
    }

    /// A note created through the repository.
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

    /// The ids of `notes`, in order.
    static QStringList ids(const QList<Note> &notes)
    {
        QStringList result;
        for (const Note &note : notes)
            result.append(note.id);
        return result;
    }

private:
    std::unique_ptr<OrvaneDatabase> m_db;
    std::unique_ptr<NoteRepository> m_repo;
};

} // namespace orvane::test
