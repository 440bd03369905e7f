/*
 * Drops the cached answers of the note read providers through one template that three entry points
 * share. Nothing is loaded here, so callers must finish their write first or the reload may bring
 * back the old data.
 */
#include "features/notes/providers/notes_refresh.h"

#include "features/notes/providers/note_read_providers.h"
#include "platform/state/qml_provider_scope.h"

#include <QQmlEngine>

namespace orvane {

namespace {

// ProviderContainer and Ref both offer invalidate; the order is the providers' table order.
template<typename Handle>
void invalidateNoteReads(Handle &handle)
{
    // A provider missing from this list keeps its old value after a write, so a new note read
    // provider needs a line here.
    handle.invalidate(notebooksProvider);
    handle.invalidate(notebookNameProvider);
    handle.invalidate(allNotesCountProvider);
    handle.invalidate(notebookNotesProvider);
    handle.invalidate(foldersProvider);
    handle.invalidate(noteProvider);
    handle.invalidate(trashProvider);
    handle.invalidate(trashedNotebooksProvider);
    handle.invalidate(trashedFoldersProvider);
    handle.invalidate(noteVersionsProvider);
    handle.invalidate(searchProvider);
}

} // namespace

void refreshNotesContainer(ProviderContainer &container)
{
    invalidateNoteReads(container);
}

void refreshNotesRef(Ref &ref)
{
    invalidateNoteReads(ref);
}

void refreshNotesData(const QObject &element)
{
    const QQmlEngine *engine = qmlEngine(&element);
    if (!engine)
        return;
    // An engine without a container is passed over too, just as an object without an engine is.
    if (ProviderContainer *container = QmlProviderScope::find(*engine))
        invalidateNoteReads(*container);
}

} // namespace orvane
