/*
 * Holds the title, body and selection of the edited note and keeps the text fields, the draft
 * store and the shared dirty state in step with them. start() freezes the arguments, then restores
 * a draft for a new note or loads the stored one. User edits enter through titleEdited and
 * bodyEdited, changes from code leave through setFields and replaceBody, and all of them end in
 * fieldsChanged. m_applying shuts out the fields' echoes of such changes, and m_restoring keeps
 * restored content from being written back as a draft.
 */
#include "features/notes/editor/editor_controller.h"

#include "core/app/run_detached.h"
#include "core/data/note_repository_provider.h"
#include "platform/state/qml_provider_scope.h"
#include "router/app_router.h"
#include "router/pane_layout.h"
#include "router/pane_state.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickTextDocument>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>

namespace orvane {

namespace {

// A route or pane argument: a non-empty text, else nothing.
std::optional<QString> optionalArgument(const QVariant &value)
{
    // A value of another type, such as QML's undefined, and an empty text both become nothing, so
    // the setters compare one form of "no argument".
    if (value.typeId() != QMetaType::QString || value.toString().isEmpty())
        return std::nullopt;
    return value.toString();
}

// The page's guard: the editor leaves by itself once the user agrees (or at once when clean).
QCoro::Task<bool> refuseBack(QPointer<EditorController> editor)
{
    // The router keeps this guard beyond the editor's life; with the editor gone nothing is left
    // to ask about and the page may leave.
    if (!editor)
        co_return true;
    editor->back();
    co_return false;
}

QVariant argumentOf(const std::optional<QString> &value)
{
    // An absent value becomes an invalid QVariant, which QML reads as undefined.
    return value ? QVariant(*value) : QVariant();
}

} // namespace

EditorController::EditorController(QObject *parent)
    : QObject(parent)
    , m_prepare([](QByteArray bytes) { return ImagePipeline::prepare(std::move(bytes)); })
{
}

EditorController::~EditorController()
{
    // An editor that was never started has no controllers to tell.
    if (!m_container)
        return;
    m_subscriptions.clear();
    // Published on the next turn: the editor may go while its host is being rebuilt.
    EditorDirtyController *dirty = m_inPane ? m_dirtyCtrl : nullptr;
    OpenEditorsController *open = m_openCtrl;
    // The work captures the controllers and not this, which is destroyed by the time it runs.
    later([dirty, open] {
        if (dirty)
            dirty->setState(false);
        open->exited();
    });
}

void EditorController::later(std::function<void()> work)
{
    // Queued on a separate object because Qt drops calls queued for a destroyed one, and the
    // destructor needs its call to run after the editor has gone.
    if (QObject *context = m_laterContext)
        QMetaObject::invokeMethod(context, std::move(work), Qt::QueuedConnection);
}

void EditorController::start()
{
    if (QQmlEngine *engine = qmlEngine(this))
        start(QmlProviderScope::of(*engine), engine);
}

void EditorController::start(ProviderContainer &container, QObject *laterContext)
{
    // m_container also marks the editor as started: a second start does nothing and the argument
    // setters no longer take effect.
    if (m_container)
        return;
    m_container = &container;
    m_laterContext = laterContext ? laterContext : QCoreApplication::instance();
    m_currentNoteId = m_noteId;
    m_dirtyCtrl = &container.notifier(editorDirtyProvider);
    m_openCtrl = &container.notifier(openEditorsProvider);
    m_draftCtrl = &container.notifier(editorDraftProvider);
    if (qGuiApp) {
        connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            // Another application may have changed the clipboard while this one was in the
            // background. Without focus no probe is needed, since focusing the body probes by
            // itself.
            if (state == Qt::ApplicationActive && m_bodyFocused)
                probeClipboard();
        });
    }
    m_subscriptions.push_back(container.watch(isExpandedProvider, [this](bool expanded) {
        if (m_expanded == expanded)
            return;
        m_expanded = expanded;
        Q_EMIT columnWidthChanged();
    }));
    m_subscriptions.push_back(container.watch(bottomBarsInsetProvider(true), [this](int inset) {
        if (m_bottomInset == inset)
            return;
        m_bottomInset = inset;
        Q_EMIT bottomInsetChanged();
    }));
    const QPointer<EditorController> self(this);
    // As a page, every way back (the icon, Escape, the mouse's back button) asks first.
    if (!m_inPane) {
        if (const auto router = std::dynamic_pointer_cast<AppRouter>(container.read(routerProvider))) {
            // The guard is filed under the page that is current now, so start() must run while the
            // editor's own page is the current one.
            router->setCanLeave(router->currentPageKey(), [self] { return refuseBack(self); });
        }
    }
    OpenEditorsController *open = m_openCtrl;
    later([self, open] {
        if (self)
            open->entered();
    });
    // A new note has nothing in the store to read; only a draft kept for the same folder and
    // notebook can fill it.
    if (!m_noteId) {
        restoreDraft();
        return;
    }
    setLoading(true);
    runDetached(load());
}

QCoro::Task<void> EditorController::load()
{
    const QPointer<EditorController> self(this);
    ProviderContainer &container = *m_container;
    // Copied along with the container reference, because after a wait the editor and its members
    // may be gone.
    const QString noteId = *m_noteId;
    std::optional<Note> note;
    try {
        auto opening = container.readFuture(noteRepositoryProvider);
        const std::shared_ptr<NoteRepository> repository = co_await opening;
        auto reading = repository->getNote(noteId);
        note = co_await reading;
    } catch (...) {
        // A store that cannot be read leaves the fields empty; saving then reports the failure.
        if (self)
            self->setLoading(false);
        throw;
    }
    if (!self)
        co_return;
    if (note) {
        // The stored texts are remembered as the saved ones even when a draft then fills the
        // fields. Without a draft the caret goes to the end: a body of 120 characters gives {120,
        // 120}.
        m_savedTitle = note->title;
        m_savedBody = note->markdown();
        if (!restoreDraft())
            setFields(note->title, m_savedBody, {int(m_savedBody.size()), int(m_savedBody.size())});
    }
    setLoading(false);
}

bool EditorController::restoreDraft()
{
    const EditorDrafts &drafts = m_draftCtrl->state();
    const auto found = drafts.constFind(draftKey());
    if (found == drafts.cend())
        return false;
    const EditorDraft draft = *found;
    // syncDraft writes m_leases with every draft, so the restored attachments stay in it when the
    // next edit replaces the stored draft.
    m_leases.append(draft.attachments);
    FieldSelection selection{draft.selection.start, draft.selection.end};
    // A selection that does not fit the body becomes a caret at its end, for 8 characters {8, 8}.
    if (!selection.isValidFor(draft.body.size()))
        selection = {int(draft.body.size()), int(draft.body.size())};
    setFields(draft.title, draft.body, selection);
    return true;
}

QString EditorController::draftKey() const
{
    // An existing note has its draft under its id; a new one has none yet, so folder and notebook
    // make the key.
    if (m_currentNoteId)
        return *m_currentNoteId;
    return composeDraftKey(m_folderId, m_notebookId);
}

void EditorController::setFields(const QString &title, const QString &body, FieldSelection selection)
{
    const bool dirtyBefore = isDirty();
    m_restoring = true;
    // The signals below make the fields report their new text back; without this flag those
    // reports would count as user edits.
    m_applying = true;
    m_title = title;
    m_body = body;
    m_selection = selection;
    Q_EMIT titleReplaced(title);
    Q_EMIT bodyReplaced(body, selection.start, selection.end);
    m_applying = false;
    // Runs while m_restoring is still set: the dirty state is published, but no draft is written.
    fieldsChanged(dirtyBefore);
    m_restoring = false;
}

void EditorController::replaceBody(const QString &text, FieldSelection selection)
{
    const bool dirtyBefore = isDirty();
    // Only the changed range goes to the field, not the whole text. m_restoring stays off, so
    // unlike setFields this change is stored in the draft.
    const TextReplacement step = smallestReplacement(m_body, text);
    m_applying = true;
    m_body = text;
    m_selection = selection;
    Q_EMIT bodyReplacementRequested(step.start, step.end, step.text, selection.start, selection.end);
    m_applying = false;
    fieldsChanged(dirtyBefore);
}

void EditorController::applyReplacement(QQuickTextDocument *document, int start, int end, const QString &text) const
{
    if (!document || !document->textDocument())
        return;
    QTextCursor cursor(document->textDocument());
    // The edit block makes the replacement one undo step. The cursor selects start to end and the
    // insertion replaces that: "abcd" with 1, 3 and "X" becomes "aXd"; equal positions only
    // insert.
    cursor.beginEditBlock();
    cursor.setPosition(start);
    cursor.setPosition(end, QTextCursor::KeepAnchor);
    cursor.insertText(text);
    cursor.endEditBlock();
}

void EditorController::titleEdited(const QString &text)
{
    if (m_applying || text == m_title)
        return;
    const bool dirtyBefore = isDirty();
    m_title = text;
    fieldsChanged(dirtyBefore);
}

void EditorController::bodyEdited(const QString &text, int selectionStart, int selectionEnd)
{
    if (m_applying)
        return;
    const FieldSelection selection{selectionStart, selectionEnd};
    // A moved caret with the same text goes on, so the draft remembers the selection too.
    if (text == m_body && selection == m_selection)
        return;
    const bool dirtyBefore = isDirty();
    m_body = text;
    m_selection = selection;
    fieldsChanged(dirtyBefore);
}

void EditorController::fieldsChanged(bool dirtyBefore)
{
    if (isDirty() != dirtyBefore)
        Q_EMIT dirtyChanged();
    // An editor shown as a page stops here: its edits neither touch the shared dirty state nor
    // store drafts.
    if (!m_inPane || !m_container)
        return;
    syncDirty();
    syncDraft();
}

void EditorController::syncDirty()
{
    if (!m_container || !m_inPane)
        return;
    if (m_dirtyCtrl->state() != isDirty())
        m_dirtyCtrl->setState(isDirty());
}

void EditorController::syncDraft()
{
    if (m_restoring || !m_container)
        return;
    m_draftCtrl->put(draftKey(), EditorDraft{.attachments = m_leases,
                                             .body = m_body,
                                             .selection = {m_selection.start, m_selection.end},
                                             .title = m_title});
}

QVariant EditorController::noteIdArgument() const
{
    return argumentOf(m_noteId);
}

void EditorController::setNoteIdArgument(const QVariant &noteId)
{
    if (m_container || optionalArgument(noteId) == m_noteId)
        return;
    m_noteId = optionalArgument(noteId);
    Q_EMIT configChanged();
}

QVariant EditorController::notebookIdArgument() const
{
    return argumentOf(m_notebookId);
}

void EditorController::setNotebookIdArgument(const QVariant &notebookId)
{
    if (m_container || optionalArgument(notebookId) == m_notebookId)
        return;
    m_notebookId = optionalArgument(notebookId);
    Q_EMIT configChanged();
}

QVariant EditorController::folderIdArgument() const
{
    return argumentOf(m_folderId);
}

void EditorController::setFolderIdArgument(const QVariant &folderId)
{
    if (m_container || optionalArgument(folderId) == m_folderId)
        return;
    m_folderId = optionalArgument(folderId);
    Q_EMIT configChanged();
}

void EditorController::setInPane(bool inPane)
{
    // Fixed once started, because start() and the destructor both choose their steps by it.
    if (m_container || m_inPane == inPane)
        return;
    m_inPane = inPane;
    Q_EMIT configChanged();
}

void EditorController::setLoading(bool loading)
{
    if (m_loading == loading)
        return;
    m_loading = loading;
    Q_EMIT loadingChanged();
}

void EditorController::setSaving(bool saving)
{
    if (m_saving == saving)
        return;
    m_saving = saving;
    Q_EMIT savingChanged();
}

void EditorController::setAddingImage(bool adding)
{
    if (m_addingImage == adding)
        return;
    m_addingImage = adding;
    Q_EMIT addingImageChanged();
}

void EditorController::setDropHover(bool hover)
{
    if (m_dropHover == hover)
        return;
    m_dropHover = hover;
    Q_EMIT dropHoverChanged();
}

void EditorController::setClipboardHasImage(bool hasImage)
{
    if (m_clipboardHasImage == hasImage)
        return;
    m_clipboardHasImage = hasImage;
    Q_EMIT clipboardHasImageChanged();
}

void EditorController::setBodyFocused(bool focused)
{
    if (m_bodyFocused == focused)
        return;
    m_bodyFocused = focused;
    Q_EMIT bodyFocusedChanged();
    if (focused)
        probeClipboard();
}

void EditorController::setAvailableWidth(double width)
{
    // qFuzzyCompare treats 0 as equal only to 0, so the first real width after 0 gets through.
    if (qFuzzyCompare(m_availableWidth, width))
        return;
    m_availableWidth = width;
    Q_EMIT columnWidthChanged();
}

double EditorController::columnWidth() const
{
    // The column never exceeds the space there is: a measure of 680 in a width of 500 gives 500.
    return std::min(m_availableWidth, readingMeasure(m_expanded, m_availableWidth));
}

// Handled means the editor dealt with the key and Ignored leaves it to others; PasteText and Redo
// ask the view to let the text field do it.
EditorController::KeyOutcome EditorController::handleKey(int key, int modifiers, Field field, bool autoRepeat)
{
    const auto mods = Qt::KeyboardModifiers(modifiers);
    const bool control = mods.testFlag(Qt::ControlModifier);
    const bool otherChord = mods.testFlag(Qt::AltModifier) || mods.testFlag(Qt::MetaModifier);
    if (key == Qt::Key_Tab || key == Qt::Key_Backtab) {
        // Ctrl+Tab and the like belong to the window (switching views), not to the text.
        if (field != Field::Body || control || otherChord)
            return KeyOutcome::Ignored;
        // Qt usually reports Shift+Tab as Backtab; a Tab with Shift set is accepted as well.
        const bool outdent = key == Qt::Key_Backtab || mods.testFlag(Qt::ShiftModifier);
        applyFormat(int(outdent ? MarkdownFormat::outdent : MarkdownFormat::indent));
        return KeyOutcome::Handled;
    }
    // Ctrl with Alt is let through because Windows reports AltGr that way, and its characters must
    // still be typed.
    if (!control || otherChord)
        return KeyOutcome::Ignored;
    const bool shift = mods.testFlag(Qt::ShiftModifier);
    switch (key) {
    case Qt::Key_S:
        // A held Ctrl+S is swallowed without starting another save; Ctrl+Shift+S is not the
        // editor's.
        if (shift || autoRepeat)
            return shift ? KeyOutcome::Ignored : KeyOutcome::Handled;
        runDetached(saveNow(false));
        return KeyOutcome::Handled;
    case Qt::Key_V:
        if (shift || field == Field::NoField)
            return KeyOutcome::Ignored;
        if (field == Field::Title)
            return KeyOutcome::PasteText;
        // A true result leaves the paste to the field as text; otherwise the key is used up here.
        return pasteIntoBody() ? KeyOutcome::PasteText : KeyOutcome::Handled;
    case Qt::Key_B:
    case Qt::Key_I:
        if (shift || field != Field::Body)
            return KeyOutcome::Ignored;
        applyFormat(int(key == Qt::Key_B ? MarkdownFormat::bold : MarkdownFormat::italic));
        return KeyOutcome::Handled;
    case Qt::Key_Y:
        return shift || field == Field::NoField ? KeyOutcome::Ignored : KeyOutcome::Redo;
    default:
        return KeyOutcome::Ignored;
    }
}

void EditorController::applyFormat(int format)
{
    // The number is checked before the cast. This relies on bold being the first format and
    // outdent the last, so a new one belongs between them.
    if (format < int(MarkdownFormat::bold) || format > int(MarkdownFormat::outdent))
        return;
    const MarkdownEdit edit = applyMarkdownFormat(
        m_body, {m_selection.start, m_selection.end}, MarkdownFormat(format));
    replaceBody(edit.text, {int(edit.selection.base), int(edit.selection.extent)});
    Q_EMIT focusBodyRequested();
}

} // namespace orvane
