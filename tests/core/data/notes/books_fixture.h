#pragma once

// A note repository over a real SQLCipher file in a temporary folder, for the notebook, folder,
// trash and version operations. Rows are shaped through the replicated store (so they carry
// clock columns like the app's own) and read back raw on the plain connection.

#include "core/app/app_folders.h"
#include "core/data/notes/note_repository.h"
#include "core/data/orvane_database.h"
#include "merrow/crdt_executor.h"
#include "platform/db/db_connection.h"
#include "support/qt_printers.h"
#include "support/sync_wait.h"
#include "support/temp_dir_fixture.h"

#include <QUuid>

#include <memory>

namespace orvane::test {

class BooksTest : public TempDirTest
{
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        AppFolders::setRootsForTesting(path(QStringLiteral("data")), path(QStringLiteral("support")),
                                       path(QStringLiteral("temp")));
        m_db = syncWait(OrvaneDatabase::open(QStringLiteral("books test key"),
                                             QStringLiteral("0b7e3c52-6d1f-4a8e-9c2b-5e4f3a2d1c0b"),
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

    static QString uuid() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

    QString notebook(const QString &name) { return syncWait(repo().createNotebook(name)); }
    QString folder(const QString &notebookId, const QString &name,
                   const std::optional<QString> &parentId = std::nullopt)
    {
        return syncWait(repo().createFolder(notebookId, name, parentId));
    }

    /// A bare note row (no blocks), trashed at `trashedAt` when given.
    QString note(const QString &notebookId, const std::optional<QString> &folderId = std::nullopt,
                 const QString &title = QStringLiteral("Note"), std::optional<qint64> trashedAt = std::nullopt)
    {
        const QString id = uuid();
        replicated(QStringLiteral("INSERT INTO notes (id, notebook_id, folder_id, title, preview, summary, style, "
                                  "position, created_at, updated_at, deleted_at) "
                                  "VALUES (?1, ?2, ?3, ?4, '', '', 'outline', 1000.0, 10, 10, ?5)"),
                   {id, notebookId, folderId ? QVariant(*folderId) : QVariant(), title,
                    trashedAt ? QVariant(*trashedAt) : QVariant()});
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

    static QStringList idsOf(const QList<Notebook> &notebooks)
    {
        QStringList ids;
        for (const Notebook &notebook : notebooks)
            ids.append(notebook.id);
        return ids;
    }

private:
    std::unique_ptr<OrvaneDatabase> m_db;
    std::unique_ptr<NoteRepository> m_repo;
};

} // namespace orvane::test
