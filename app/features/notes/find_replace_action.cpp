/*
 * Runs one find and replace over a stored note, from reading it to the toast. The copy read at the
 * start feeds both the dialog's live count and the replacement itself, so both work on the same
 * content. Writing starts only after a confirmed dialog with at least one match.
 */
#include "features/notes/find_replace_action.h"

#include "core/data/note_repository_provider.h"
#include "core/data/notes/note_repository.h"
#include "core/text/find_replace.h"
#include "core/widgets/toast_service.h"
#include "features/notes/find_replace_dialog.h"
#include "features/notes/providers/note_read_providers.h"
#include "features/notes/providers/notes_refresh.h"

#include <QPointer>

namespace orvane {

QString replacedMessage(int count)
{
    return QStringLiteral("Replaced %1 %2.").arg(count).arg(count == 1 ? QStringLiteral("instance")
                                                                        : QStringLiteral("instances"));
}

QCoro::Task<void> findReplaceInNote(ProviderContainer &container, QString noteId, QObject *view)
{
    // Tested once, before the dialog opens; after that the work no longer depends on the view.
    const QPointer<QObject> caller(view);
    auto loading = container.readFuture(noteRepositoryProvider);
    const std::shared_ptr<NoteRepository> repository = co_await loading;
    auto reading = repository->getNote(noteId);
    const std::optional<Note> note = co_await reading;
    if (!note || !caller)
        co_return;

    const Note copy = *note;
    // The lambda owns its copy of the note, as the dialog calls it for as long as it is open.
    auto asking = showFindReplaceDialog([copy](const QString &find) { return countInNote(copy, find); });
    const std::optional<FindReplaceResult> texts = co_await asking;
    if (!texts)
        co_return;
    const NoteReplacement replaced = replaceInNote(copy, texts->find, texts->replace);
    if (replaced.count == 0)
        co_return;

    // The version must be stored before the update overwrites the content it records.
    auto snapshotting = repository->snapshotNote(noteId);
    co_await snapshotting;
    auto updating = repository->updateNote(noteId, NoteUpdate{.title = replaced.title,
                                                              .blocks = replaced.blocks,
                                                              .summary = replaced.summary,
                                                              .altGeneration = replaced.altGeneration,
                                                              .rawTranscript = replaced.rawTranscript});
    co_await updating;
    refreshNotesContainer(container);
    container.invalidate(noteProvider(noteId));
    showOrvaneToast(replacedMessage(replaced.count));
}

} // namespace orvane
