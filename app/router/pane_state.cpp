/*
 * Changes the pane state held in providers: editor drafts by key, the stack of settings panes, and
 * the clean-up when an in-pane editor is abandoned. Each change copies the current state, edits
 * the copy and sets it as a whole. Drafts of existing notes are keyed by note id, those of new
 * notes by a compose key.
 */
#include "router/pane_state.h"

#include "core/app/run_detached.h"
#include "core/data/attachments/attachment_store.h"

namespace orvane {

void EditorDraftController::put(const QString &key, EditorDraft draft)
{
    EditorDrafts next = state();
    next.insert(key, std::move(draft));
    setState(std::move(next));
}

void EditorDraftController::clear(const QString &key)
{
    if (!state().contains(key))
        return;
    EditorDrafts next = state();
    next.remove(key);
    setState(std::move(next));
}

void SettingsPaneController::push(SettingsPane pane)
{
    QList<SettingsPane> next = state();
    next.append(pane);
    setState(std::move(next));
}

void SettingsPaneController::pop()
{
    // removeLast requires a non-empty list.
    if (state().isEmpty())
        return;
    QList<SettingsPane> next = state();
    next.removeLast();
    // An emptied list keeps its storage; Qt 6.4 compares such a list with an unallocated empty one
    // through memcmp with a null pointer, which is undefined.
    if (next.isEmpty())
        next = QList<SettingsPane>();
    setState(std::move(next));
}

void SettingsPaneController::clear()
{
    if (!state().isEmpty())
        setState({});
}

QString composeDraftKey(const std::optional<QString> &folderId, const std::optional<QString> &notebookId)
{
    // A missing id counts as empty: notebook "n1" without a folder gives "compose:n1/", and
    // neither gives "compose:/".
    return QStringLiteral("compose:") + notebookId.value_or(QString()) + u'/' + folderId.value_or(QString());
}

QString composeDraftKey(const ComposeTarget &target)
{
    return composeDraftKey(target.folderId, target.notebookId);
}

void discardPaneEditorSession(ProviderContainer &container)
{
    std::optional<QString> key;
    // A compose target takes precedence over the selected note, so that note's draft is left alone
    // while a new one is being written.
    if (const auto compose = container.read(composeTargetProvider))
        key = composeDraftKey(*compose);
    else
        key = container.read(selectedNoteProvider);
    if (key) {
        const EditorDrafts drafts = container.read(editorDraftProvider);
        const auto draft = drafts.constFind(*key);
        // The attachments are taken from the draft before the entry naming them is removed.
        if (draft != drafts.cend() && !draft->attachments.isEmpty())
            runDetached(AttachmentStore::discard(draft->attachments));
        container.notifier(editorDraftProvider).clear(*key);
    }
    // Reset even when no key was found, so the next confirmDiscardPaneChanges does not ask about a
    // session that has ended.
    container.notifier(editorDirtyProvider).setState(false);
}

} // namespace orvane
