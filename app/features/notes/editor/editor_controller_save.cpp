// Saving and leaving the editor.

#include "features/notes/editor/editor_controller.h"

#include "core/app/event_log.h"
#include "core/app/run_detached.h"
#include "core/data/attachments/attachment_fetcher.h"
#include "core/data/attachments/attachment_store.h"
#include "core/data/note_repository_provider.h"
#include "core/text/markdown_parser.h"
#include "core/widgets/prompts.h"
#include "core/widgets/toast_service.h"
#include "features/notes/providers/note_read_providers.h"
#include "features/notes/providers/notes_refresh.h"
#include "platform/errors/message_exception.h"
#include "platform/text/trim.h"
#include "router/app_router.h"
#include "router/pane_state.h"
#include "router/router.h"

#include <QUrl>

#include <algorithm>

namespace orvane {

namespace {

const QString kUntitled = QStringLiteral("Untitled");
const QString kSaveFailed = QStringLiteral("Couldn't save. Your changes are still here.");

// The id is percent-encoded so that a character such as "/" stays inside its one path segment:
// "a/b" gives "/note/a%2Fb".
QString notePath(const QString &id)
{
    return QStringLiteral("/note/") + QString::fromUtf8(QUrl::toPercentEncoding(id));
}

/// The note an editor saves into is no longer in the store.
class EditedNoteGoneException : public MessageException
{
public:
    // Thrown in saveNow before the snapshot and the update, so neither runs for a note that
    // getNote no longer finds.
    explicit EditedNoteGoneException(QString message)
        : MessageException(std::move(message), QStringLiteral("EditedNoteGoneException"))
    {
    }
};

// Whether the installed hook brought the attachment onto this device.
QCoro::Task<bool> fetchAttachment(QString id, QString ext)
{
    // Held as a local of the coroutine, so the callable lives on while its task is awaited.
    const AttachmentFetcher fetcher = attachmentFetcher();
    if (!fetcher)
        co_return false;
    auto fetching = fetcher(std::move(id), std::move(ext));
    const std::optional<QByteArray> bytes = co_await fetching;
    // Only the presence of a result counts: the bytes are dropped here, and an empty array still
    // gives true.
    co_return bytes.has_value();
}

} // namespace

void EditorController::save()
{
    runDetached(saveNow(true));
}

// Stores the editor's text, creating a note when there is no current id and updating it otherwise.
// `close` decides what follows: leaving the editor, or going on editing. Exceptions from the store
// are turned into a log entry and a toast, so callers get no result to test.
QCoro::Task<void> EditorController::saveNow(bool close)
{
    // setSaving(true) below runs before the first co_await, so a second call during a save ends
    // here instead of creating the note twice.
    if (m_saving || !m_container)
        co_return;
    // A keyboard save of an unchanged, already stored note has nothing to do. A closing save goes
    // on even when clean, because the navigation at its end is still wanted, and a note without an
    // id is created even when clean.
    if (!close && !isDirty() && m_currentNoteId)
        co_return;
    // The controller can be destroyed while the coroutine is suspended; `self` then reads null.
    // The container is bound now because m_container belongs to the controller.
    const QPointer<EditorController> self(this);
    ProviderContainer &container = *m_container;
    setSaving(true);
    // The user can go on typing during the awaits. These copies are what gets stored, and they are
    // later compared with the live fields to tell whether anything was typed meanwhile.
    const QString body = m_body;
    const QString title = m_title;
    const QString trimmed = trimWs(title);
    // A title of blanks is stored as "Untitled", while m_savedTitle later takes the field's text
    // as typed.
    const QString storedTitle = trimmed.isEmpty() ? kUntitled : trimmed;
    const std::optional<QString> noteId = m_currentNoteId;
    try {
        auto opening = container.readFuture(noteRepositoryProvider);
        const std::shared_ptr<NoteRepository> repository = co_await opening;
        if (!self)
            co_return;
        auto canonicalizing = repository->canonicalizeAttachmentRefs(noteId, body, &fetchAttachment);
        const CanonicalBody canonical = co_await canonicalizing;
        if (!self)
            co_return;
        // Kept even when the save fails below, so that a retry stores them too.
        m_leases.append(canonical.staged);
        // Holds what this save staged and also what is left from earlier attempts that failed.
        const QList<StagedAttachment> attachments = m_leases;
        const QList<NoteBlock> blocks = parseMarkdown(canonical.body, false, ParsedBlockIds::none).blocks;

        if (!noteId) {
            QString notebookId = m_notebookId.value_or(QString());
            // An unset or empty id and "all" name no notebook a note can be filed in. The first
            // listed notebook is taken then, and with an empty list a notebook called "Notes" is
            // created.
            if (notebookId.isEmpty() || notebookId == u"all") {
                auto listing = container.readFuture(notebooksProvider);
                const QList<Notebook> notebooks = co_await listing;
                if (!notebooks.isEmpty()) {
                    notebookId = notebooks.constFirst().id;
                } else {
                    auto creatingNotebook = repository->createNotebook(QStringLiteral("Notes"));
                    notebookId = co_await creatingNotebook;
                }
            }
            auto creating = repository->createNote(NewNote{.blocks = blocks,
                                                           .notebookId = notebookId,
                                                           .folderId = m_folderId,
                                                           .title = storedTitle,
                                                           .style = NoteStyle::prose,
                                                           .attachments = attachments});
            const QString createdId = co_await creating;
            // Done before the test of `self`: the note is in the store now, so the lists need it
            // even when the editor is gone.
            refreshNotesContainer(container);
            if (!self)
                co_return;
            m_leases.clear();
            m_draftCtrl->clear(draftKey());
            if (close) {
                if (m_inPane) {
                    // Reset before the signal, so that a slot called directly already finds the
                    // pane's state clean.
                    m_dirtyCtrl->setState(false);
                    Q_EMIT savedInPane(createdId);
                } else {
                    container.read(routerProvider)->replace(notePath(createdId));
                }
            } else if (m_inPane) {
                // The note's editor continues from here, with text typed during the save kept.
                const QString draftBody = m_body == body ? canonical.body : m_body;
                // Put under the new id before the signal goes out, so the draft is there for
                // whatever a slot opens for that note.
                m_draftCtrl->put(createdId, EditorDraft{.attachments = m_leases,
                                                        .body = draftBody,
                                                        .selection = {m_selection.start, m_selection.end},
                                                        .title = m_title});
                Q_EMIT createdInPane(createdId);
            } else {
                // From here on the editor works on a stored note, so the next save takes the
                // update branch. m_createdHere remembers the origin, which decides the navigation
                // on leaving.
                m_currentNoteId = createdId;
                m_createdHere = true;
                // The flag is read on both sides of the change to the saved texts, so dirtyChanged
                // goes out only when it flips.
                const bool dirtyBefore = isDirty();
                m_savedTitle = title;
                // The blocks were parsed from the canonical body, so that is the saved state, not
                // the text as typed. adoptCanonicalBody then brings the field in line with it.
                m_savedBody = canonical.body;
                if (isDirty() != dirtyBefore)
                    Q_EMIT dirtyChanged();
                adoptCanonicalBody(body, canonical.body);
                afterKeyboardSave();
            }
        } else {
            // The store ignores an update of a note that is gone; the user must hear of it, or
            // the text would be lost the moment the editor closes.
            auto reading = repository->getNote(*noteId);
            const std::optional<Note> stored = co_await reading;
            if (!stored)
                throw EditedNoteGoneException(QStringLiteral("The note is no longer in the store."));
            // Must come before updateNote: it records the content that the update replaces.
            auto snapshotting = repository->snapshotNote(*noteId);
            co_await snapshotting;
            auto updating = repository->updateNote(
                *noteId, NoteUpdate{.title = storedTitle, .blocks = blocks, .attachments = attachments});
            co_await updating;
            // Both steps concern the store's readers rather than the editor, so they run before
            // `self` is tested.
            refreshNotesContainer(container);
            container.invalidate(noteProvider(*noteId));
            if (!self)
                co_return;
            m_leases.clear();
            const bool dirtyBefore = isDirty();
            m_savedTitle = title;
            m_savedBody = canonical.body;
            if (isDirty() != dirtyBefore)
                Q_EMIT dirtyChanged();
            adoptCanonicalBody(body, canonical.body);
            if (close) {
                // Unconditional on closing; a keyboard save leaves the draft to afterKeyboardSave,
                // which keeps it when text is still unsaved.
                m_draftCtrl->clear(draftKey());
                if (m_inPane) {
                    m_dirtyCtrl->setState(false);
                    // An empty value marks an update; a creation sends the new id instead.
                    Q_EMIT savedInPane(QVariant());
                } else if (m_createdHere) {
                    // A note first stored by a keyboard save in this editor has no page behind it
                    // to return to, so its page takes the editor's place. An editor opened on an
                    // existing note is popped.
                    container.read(routerProvider)->replace(notePath(*noteId));
                } else {
                    container.read(routerProvider)->pop();
                }
            } else {
                afterKeyboardSave();
            }
        }
    } catch (const std::exception &error) {
        // Logged even when the editor is gone; the toast needs the editor, since it promises that
        // the changes are still there.
        EventLog::error(QStringLiteral("editor.save_failed"), error);
        if (self)
            showOrvaneToast(kSaveFailed);
    }
    // Reached after success and failure alike. The early returns after setSaving(true) happen only
    // when the controller is gone. `self` is tested again because the navigation or a slot above
    // may have destroyed it.
    if (self)
        setSaving(false);
}

void EditorController::adoptCanonicalBody(const QString &before, const QString &canonical)
{
    // Text typed during the save wins: once the field differs from what was saved, it is left
    // alone.
    if (canonical == before || m_body != before)
        return;
    // A selection collapses to a caret at its start, limited to the new length: start 12 in a
    // canonical body of 9 gives 9. An invalid selection puts the caret at the end.
    const int base = m_selection.isValidFor(m_body.size()) ? m_selection.start : int(canonical.size());
    const int caret = std::clamp(base, 0, int(canonical.size()));
    replaceBody(canonical, {caret, caret});
}

void EditorController::afterKeyboardSave()
{
    // In a pane the draft goes only when nothing is unsaved, so text typed while the save ran
    // keeps its draft.
    if (m_inPane) {
        syncDirty();
        if (!isDirty())
            m_draftCtrl->clear(draftKey());
    }
    showOrvaneToast(QStringLiteral("Saved"), {.compact = true});
}

// True means the editor may be left. Nothing is discarded here; handleBack and handleCancel do
// that after a true answer.
QCoro::Task<bool> EditorController::maybeDiscard()
{
    if (!isDirty() || !m_container)
        co_return true;
    const std::shared_ptr<Prompts> prompts = m_container->read(promptsProvider);
    auto asking = prompts->confirm({.message = QStringLiteral("Your unsaved changes to this note will be lost."),
                                    .confirmLabel = QStringLiteral("Discard"),
                                    .title = QStringLiteral("Discard changes?")});
    const std::optional<bool> answer = co_await asking;
    // A dismissed question gives no value, which compares unequal to true and so keeps the editor
    // open.
    co_return answer == true;
}

void EditorController::back()
{
    runDetached(handleBack());
}

void EditorController::cancel()
{
    runDetached(handleCancel());
}

// Leaves an editor that has a route of its own; handleCancel is the counterpart for a pane.
QCoro::Task<void> EditorController::handleBack()
{
    // One question at a time: a second back while the first is asked does nothing.
    if (m_leaving || !m_container)
        co_return;
    const QPointer<EditorController> self(this);
    m_leaving = true;
    auto asking = maybeDiscard();
    const bool allowed = co_await asking;
    if (!self)
        co_return;
    // Released before the answer is looked at, so that a refusal lets the user ask again later.
    m_leaving = false;
    if (!allowed)
        co_return;
    m_draftCtrl->clear(draftKey());
    discardLeases();
    const std::shared_ptr<Router> router = m_container->read(routerProvider);
    if (m_createdHere && m_currentNoteId)
        router->replace(notePath(*m_currentNoteId));
    else
        router->pop();
}

// Shares m_leaving with handleBack, so a cancel while the other's question is open does nothing.
// It ends with a signal instead of a route change.
QCoro::Task<void> EditorController::handleCancel()
{
    if (m_leaving || !m_container)
        co_return;
    const QPointer<EditorController> self(this);
    m_leaving = true;
    auto asking = maybeDiscard();
    const bool allowed = co_await asking;
    if (!self)
        co_return;
    m_leaving = false;
    if (!allowed)
        co_return;
    m_draftCtrl->clear(draftKey());
    discardLeases();
    m_dirtyCtrl->setState(false);
    Q_EMIT cancelledInPane();
}

void EditorController::discardLeases()
{
    // Counted up before the empty check, so the number changes even when there is nothing to
    // discard.
    ++m_imageGen;
    if (m_leases.isEmpty())
        return;
    // The member is emptied before the task starts, so a second call can't discard the same
    // leases; the detached task owns its list and doesn't need the controller.
    QList<StagedAttachment> leases = m_leases;
    m_leases.clear();
    runDetached(AttachmentStore::discard(std::move(leases)));
}

} // namespace orvane
