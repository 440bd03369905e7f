#pragma once

// The note data the screens watch. Each provider asks the one repository for one kind of data
// and caches the answer; none of them observes the database. Whoever changes notes, notebooks,
// folders, versions or the trash refreshes them all afterwards (notes_refresh.h). Every provider
// but a blank search waits for the repository, so all of them load while the store opens and
// fail when it fails; the next refresh tries again.
//
// Listed in the order in which a refresh invalidates them.

#include "core/data/notes/folder.h"
#include "core/data/notes/note.h"
#include "core/data/notes/note_version.h"
#include "core/data/notes/notebook.h"
#include "platform/state/provider_container.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <optional>

namespace orvane {

/// The argument of notebookNameProvider and notebookNotesProvider that stands for every notebook.
inline QString allNotebooksId()
{
    return QStringLiteral("all");
}

namespace detail {
QCoro::Task<QList<Notebook>> loadNotebooks(Ref &ref);
QCoro::Task<QString> loadNotebookName(Ref &ref, QString notebookId);
QCoro::Task<qint64> loadAllNotesCount(Ref &ref);
QCoro::Task<QList<Note>> loadNotebookNotes(Ref &ref, QString notebookId);
QCoro::Task<QList<Folder>> loadFolders(Ref &ref, QString notebookId);
QCoro::Task<std::optional<Note>> loadNote(Ref &ref, QString noteId);
QCoro::Task<QList<Note>> loadTrash(Ref &ref);
QCoro::Task<QList<Notebook>> loadTrashedNotebooks(Ref &ref);
QCoro::Task<QList<TrashedFolder>> loadTrashedFolders(Ref &ref);
QCoro::Task<QList<NoteVersion>> loadNoteVersions(Ref &ref, QString noteId);
QCoro::Task<QList<Note>> loadSearch(Ref &ref, QString query);
} // namespace detail

/// The live notebooks with their visible note counts, in the persisted notebook sort (a change of
/// that sort recomputes the list).
inline const auto notebooksProvider
    = FutureProvider<QList<Notebook>>(QStringLiteral("notebooks"), &detail::loadNotebooks);

/// A notebook's name: "All Notes" for allNotebooksId() (at once, without the store), "Notebook"
/// for an id no notebook has; a notebook in the trash keeps its name.
inline const auto notebookNameProvider
    = FutureProviderFamily<QString, QString>(QStringLiteral("notebookName"), &detail::loadNotebookName);

/// How many notes the all-notes list shows.
inline const auto allNotesCountProvider
    = FutureProvider<qint64>(QStringLiteral("allNotesCount"), &detail::loadAllNotesCount);

/// The list notes of a notebook, or of every notebook for allNotebooksId(), in the persisted note
/// sort (a change of that sort recomputes them).
inline const auto notebookNotesProvider
    = FutureProviderFamily<QList<Note>, QString>(QStringLiteral("notebookNotes"), &detail::loadNotebookNotes);

/// The live folders of a notebook.
inline const auto foldersProvider
    = FutureProviderFamily<QList<Folder>, QString>(QStringLiteral("folders"), &detail::loadFolders);

/// A note with its blocks; none when it is gone or in the trash.
inline const auto noteProvider
    = FutureProviderFamily<std::optional<Note>, QString>(QStringLiteral("note"), &detail::loadNote);

/// The notes in the trash.
inline const auto trashProvider = FutureProvider<QList<Note>>(QStringLiteral("trash"), &detail::loadTrash);

/// The notebooks in the trash.
inline const auto trashedNotebooksProvider
    = FutureProvider<QList<Notebook>>(QStringLiteral("trashedNotebooks"), &detail::loadTrashedNotebooks);

/// The folders at the top of trashed subtrees, with their note counts.
inline const auto trashedFoldersProvider
    = FutureProvider<QList<TrashedFolder>>(QStringLiteral("trashedFolders"), &detail::loadTrashedFolders);

/// A note's saved versions.
inline const auto noteVersionsProvider
    = FutureProviderFamily<QList<NoteVersion>, QString>(QStringLiteral("noteVersions"), &detail::loadNoteVersions);

/// The notes matching a query; an empty list at once, without the store, for a query that is
/// blank after trimming. A query's value is dropped once nothing watches it.
inline const auto searchProvider = FutureProviderFamily<QList<Note>, QString>(
    QStringLiteral("search"), &detail::loadSearch, Disposal::AutoDispose);

} // namespace orvane
