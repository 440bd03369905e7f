/*
 * Builds a note's menu and carries out the chosen entry. noteMenuEntries decides what is offered
 * from the note's content, showNoteMenu turns the entries into a sheet whose taps start
 * runNoteMenuAction, and that function hands the work to the pane, the router or a coroutine. The
 * menu keeps its own copy of the note, while the pane is watched through a QPointer because it may
 * go while the sheet is open. Actions that navigate differ between a pane and a page of its own.
 */
#include "features/notes/note_menu.h"

#include "core/app/run_detached.h"
#include "core/data/note_repository_provider.h"
#include "core/data/notes/note_repository.h"
#include "core/print/print_note.h"
#include "core/widgets/prompts.h"
#include "core/widgets/toast_service.h"
#include "features/notes/actions/note_actions.h"
#include "features/notes/capture_stats_hook.h"
#include "features/notes/find_replace_action.h"
#include "features/notes/providers/notes_refresh.h"
#include "features/notes/reading_pane_model.h"
#include "router/pane_layout.h"
#include "router/pane_state.h"
#include "router/router.h"

#include <QPointer>
#include <QUrl>

namespace orvane {

namespace {

// Keeps an id with "/" or "?" in it from changing the route it is put into.
QString encoded(const QString &id)
{
    return QString::fromUtf8(QUrl::toPercentEncoding(id));
}

// The Undo of trashNote. It needs only the container and the id, so it works after the page that
// trashed the note has closed.
QCoro::Task<void> restoreTrashed(ProviderContainer &container, QString noteId)
{
    auto loading = container.readFuture(noteRepositoryProvider);
    const std::shared_ptr<NoteRepository> repository = co_await loading;
    auto restoring = repository->restoreNote(noteId);
    co_await restoring;
    refreshNotesContainer(container);
}

// Trashes without asking, since the toast offers Undo. `inPane` comes as a value because the pane
// may be gone when the store has finished.
QCoro::Task<void> trashNote(ProviderContainer &container, QPointer<ReadingPaneModel> pane, QString noteId,
                            bool inPane)
{
    auto loading = container.readFuture(noteRepositoryProvider);
    const std::shared_ptr<NoteRepository> repository = co_await loading;
    auto trashing = repository->trashNote(noteId);
    co_await trashing;
    refreshNotesContainer(container);
    // In a pane the selection is cleared. Otherwise the page is popped, but only while its model
    // still exists: if the user has already left, a pop would close some other page.
    if (inPane)
        container.notifier(selectedNoteProvider).setState(std::nullopt);
    else if (pane)
        container.read(routerProvider)->pop();
    // The toast's action holds a plain pointer, so the container must outlive the toast.
    ProviderContainer *owner = &container;
    showOrvaneToast(QStringLiteral("Moved to Trash"),
                    {.action = ToastAction{QStringLiteral("Undo"),
                                           [owner, noteId] { runDetached(restoreTrashed(*owner, noteId)); }}});
}

QCoro::Task<void> confirmDeleteAudio(ProviderContainer &container, Note note)
{
    const std::shared_ptr<Prompts> prompts = container.read(promptsProvider);
    auto asking = prompts->confirm(
        {.message = QStringLiteral("The original recording for this note will be removed. The note and transcript "
                                   "stay."),
         .confirmLabel = QStringLiteral("Delete"),
         .title = QStringLiteral("Delete audio?")});
    const std::optional<bool> confirmed = co_await asking;
    // A dismissed question has no value and counts as a refusal, just like false.
    if (confirmed != true)
        co_return;
    auto deleting = deleteNoteAudio(container, std::move(note));
    co_await deleting;
}

} // namespace

// The order of the calls below is the order in the menu. Editing, versions, Markdown, settings and
// delete are offered for any note; the others depend on what the note holds.
QList<NoteMenuEntry> noteMenuEntries(const Note &note, bool captureStatsShown)
{
    const bool blocks = !note.blocks.isEmpty();
    const bool transcript = note.rawTranscript.has_value();
    QList<NoteMenuEntry> entries;
    // Marks an entry as not destructive unless told otherwise; the last entry is the one that
    // passes true.
    const auto add = [&entries](NoteMenuAction action, const char16_t *icon, QString label, bool destructive = false) {
        entries.append({action, QString::fromUtf16(icon), std::move(label), destructive});
    };
    add(NoteMenuAction::edit, u"pen", QStringLiteral("Edit"));
    if (blocks)
        add(NoteMenuAction::findReplace, u"search", QStringLiteral("Find and replace"));
    if (transcript)
        add(NoteMenuAction::regenerate, u"refresh", QStringLiteral("Regenerate"));
    // Either label leads to the same action; the wording follows whether a summary exists.
    if (blocks)
        add(NoteMenuAction::summary, u"bulletList",
            note.summary.isEmpty() ? QStringLiteral("Generate summary") : QStringLiteral("Regenerate summary"));
    if (transcript)
        add(NoteMenuAction::transcript, u"transcript", QStringLiteral("View transcript"));
    add(NoteMenuAction::versions, u"history", QStringLiteral("Version history"));
    // Needs both the recorded stats and something able to show them.
    if (note.captureStats && captureStatsShown)
        add(NoteMenuAction::captureStats, u"chart", QStringLiteral("Capture stats"));
    add(NoteMenuAction::exportMarkdown, u"file", QStringLiteral("Export Markdown"));
    add(NoteMenuAction::copyMarkdown, u"copy", QStringLiteral("Copy Markdown"));
    if (blocks)
        add(NoteMenuAction::print, u"printer", QStringLiteral("Print"));
    // A backup id is enough for exporting, while deleting asks for a local path. A note with just
    // a backup thus gets "Export audio" without "Delete audio".
    if (note.audioPath || note.audioBackupId)
        add(NoteMenuAction::exportAudio, u"share", QStringLiteral("Export audio"));
    if (note.audioPath)
        add(NoteMenuAction::deleteAudio, u"trash", QStringLiteral("Delete audio"));
    add(NoteMenuAction::settings, u"settings", QStringLiteral("Settings"));
    add(NoteMenuAction::trash, u"trash", QStringLiteral("Delete"), true);
    return entries;
}

void showNoteMenu(ReadingPaneModel &pane, QQuickItem *anchor)
{
    ProviderContainer *container = pane.container();
    if (!container || !pane.note())
        return;
    // Copied, so that a tap acts on the note the menu was built for even if the pane has moved on
    // to another.
    const Note note = *pane.note();
    const bool statsShown = bool(container->read(showCaptureStatsProvider));
    // Taps come later than this call, so each handler checks that the pane still exists before it
    // dereferences it.
    const QPointer<ReadingPaneModel> self(&pane);
    SheetMenuPrompt menu{.anchor = anchor};
    for (const NoteMenuEntry &entry : noteMenuEntries(note, statsShown)) {
        const NoteMenuAction action = entry.action;
        menu.items.append({.icon = entry.icon,
                           .label = entry.label,
                           .onTap =
                               [self, note, action] {
                                   if (self)
                                       runDetached(runNoteMenuAction(*self, note, action));
                               },
                           .destructive = entry.destructive});
    }
    runDetached(container->read(promptsProvider)->sheetMenu(std::move(menu)));
}

// Runs one menu action to its end. The note is taken by value, as the caller's copy may vanish
// while an action is suspended.
QCoro::Task<void> runNoteMenuAction(ReadingPaneModel &pane, Note note, NoteMenuAction action)
{
    // The pane must have a container here; showNoteMenu checks that before it builds the menu.
    ProviderContainer &container = *pane.container();
    const QPointer<ReadingPaneModel> self(&pane);
    const QString noteId = note.id;
    switch (action) {
    case NoteMenuAction::edit:
        pane.startEdit();
        co_return;
    case NoteMenuAction::findReplace: {
        auto replacing = findReplaceInNote(container, noteId, &pane);
        co_await replacing;
        co_return;
    }
    case NoteMenuAction::regenerate:
    // Both start a regeneration in the note's present style; the last argument is true when the
    // summary was chosen.
    case NoteMenuAction::summary: {
        auto regenerating = pane.startRegenerate(note.style, true, action == NoteMenuAction::summary);
        co_await regenerating;
        co_return;
    }
    case NoteMenuAction::transcript: {
        auto opening = pane.openTranscript();
        co_await opening;
        co_return;
    }
    case NoteMenuAction::versions:
        // A pane switches its mode in place, whereas a page of its own pushes a route on top, so
        // that going back returns to the note.
        if (pane.inPane())
            container.notifier(paneModeProvider).setState(PaneMode::versionHistory);
        else
            container.read(routerProvider)->push(QStringLiteral("/note/") + encoded(noteId)
                                                 + QStringLiteral("/versions"));
        co_return;
    case NoteMenuAction::captureStats:
        // The hook is read again, as it may have changed since the menu was built; without it or
        // without stats nothing happens.
        if (const ShowCaptureStats show = container.read(showCaptureStatsProvider); show && note.captureStats)
            show(container, *note.captureStats);
        co_return;
    case NoteMenuAction::exportMarkdown: {
        auto exporting = shareNoteMarkdown(container, note);
        co_await exporting;
        co_return;
    }
    case NoteMenuAction::copyMarkdown: {
        auto copying = copyNoteMarkdown(container, note);
        co_await copying;
        co_return;
    }
    case NoteMenuAction::print: {
        // Kept in a local so that the callable lives until its task has finished.
        const PrintNote print = container.read(printNoteProvider);
        auto printing = print(container, noteId, &pane);
        co_await printing;
        co_return;
    }
    case NoteMenuAction::exportAudio: {
        auto exporting = shareNoteAudio(container, note);
        co_await exporting;
        co_return;
    }
    case NoteMenuAction::deleteAudio: {
        auto deleting = confirmDeleteAudio(container, note);
        co_await deleting;
        co_return;
    }
    case NoteMenuAction::settings:
        // The expanded layout goes to the settings route; otherwise the hub is pushed over the
        // note.
        if (container.read(isExpandedProvider))
            container.read(routerProvider)->go(QStringLiteral("/settings"));
        else
            container.read(routerProvider)->push(QStringLiteral("/settings/hub"));
        co_return;
    case NoteMenuAction::trash: {
        // inPane() is read now, before the first wait, while the pane is certain to exist.
        auto trashing = trashNote(container, self, noteId, pane.inPane());
        co_await trashing;
        co_return;
    }
    }
}

} // namespace orvane
