/*
 * Keeps one note on screen and carries out what the reader does with it. start ties the pane to
 * the container once: it finds the page the pane sits on, registers printing and watches the
 * capture, the layout and the note. Each note value goes through setNoteValue, which fills the
 * document and then lets followPlace watch the names for the breadcrumb. Actions that change the
 * note read it from the store again, write, and refresh the providers, so the result returns
 * through the same watch. Coroutines copy what they need before suspending, because the pane can
 * go while they wait.
 */
#include "features/notes/reading_pane_model.h"

#include "app/desktop_shortcuts.h"
#include "core/app/capture_settings_provider.h"
#include "core/app/run_detached.h"
#include "core/data/note_repository_provider.h"
#include "core/pipeline/model_providers.h"
#include "core/print/print_note.h"
#include "core/sync/audio_backup_paths.h"
#include "core/widgets/prompts.h"
#include "core/widgets/toast_service.h"
#include "features/capture/capture_providers.h"
#include "features/notes/note_breadcrumb.h"
#include "features/notes/note_menu_hook.h"
#include "features/notes/providers/note_read_providers.h"
#include "features/notes/providers/notes_refresh.h"
#include "platform/errors/error_description.h"
#include "platform/state/qml_provider_scope.h"
#include "router/app_router.h"
#include "router/navigation_actions.h"
#include "router/pane_layout.h"
#include "router/pane_state.h"

#include <QQmlEngine>
#include <QUrl>

namespace orvane {

namespace {

const QString kStillBeingCreated = QStringLiteral("This note is still being created.");
const QString kRegenerateNeedsModels = QStringLiteral(
    "Regenerate runs in the cloud or on-device — turn on cloud processing in Settings, or download the AI models.");
// openTranscript compares the flyout's closing value with this string, so the two must stay the
// same.
const QString kRetranscribe = QStringLiteral("retranscribe");

QString encoded(const QString &id)
{
    // An id must stay one segment of the route: "a/b" becomes "a%2Fb" and adds no extra slash.
    return QString::fromUtf8(QUrl::toPercentEncoding(id));
}

} // namespace

ReadingPaneModel::ReadingPaneModel(QObject *parent)
    : QObject(parent)
    , m_document(new DocumentModel(this))
{
    // The document only reports a tick; toggleTask writes it to the store.
    m_document->setOnToggleTask(
        [this](const QString &blockId, bool checked) { runDetached(toggleTask(blockId, checked)); });
}

ReadingPaneModel::~ReadingPaneModel()
{
    // Empty when start never ran, and then nothing was registered.
    if (m_print)
        DesktopShortcuts::unregisterPrint(m_print);
}

void ReadingPaneModel::componentComplete()
{
    if (QQmlEngine *engine = qmlEngine(this))
        start(QmlProviderScope::of(*engine));
}

void ReadingPaneModel::setNoteId(const QString &noteId)
{
    if (m_noteId == noteId)
        return;
    m_noteId = noteId;
    Q_EMIT noteIdChanged();
}

void ReadingPaneModel::setInPane(bool inPane)
{
    if (m_inPane == inPane)
        return;
    m_inPane = inPane;
    Q_EMIT inPaneChanged();
}

// The note id and inPane must be set before this runs, because the route key and the note watch
// are made from them once. Later calls return at once.
void ReadingPaneModel::start(ProviderContainer &container)
{
    if (m_container)
        return;
    m_container = &container;

    // The page this pane belongs to: the shell holding the reading host, or the full-window page
    // being made now.
    if (auto router = std::dynamic_pointer_cast<AppRouter>(container.read(routerProvider))) {
        const QList<RouterEntry> &entries = router->entries();
        // The last entry is the page on top. With a shell below a settings page, a pane inside the
        // shell passes the settings page and takes the shell's key, while a full-window pane takes
        // the top entry. If nothing matches, the key stays empty and onCurrentRoute then answers
        // true.
        for (auto entry = entries.crbegin(); entry != entries.crend(); ++entry) {
            if (!m_inPane || entry->isShell) {
                m_routeKey = entry->key;
                break;
            }
        }
    }

    const QPointer<ReadingPaneModel> self(this);
    m_print = std::make_shared<const std::function<void()>>([self] {
        // The shortcut may still answer with this pane for a frame after it went.
        if (self)
            self->printFromShortcut();
    });
    // The destructor unregisters with this same pointer, so it has to be kept in m_print.
    DesktopShortcuts::registerPrint(m_print);

    m_subscriptions.push_back(container.watch(captureControllerProvider, [this](const CaptureState &state) {
        // A pane without a note id never counts as being created, whatever the capture reports.
        const bool created = !m_noteId.isEmpty() && state.activeNoteId == m_noteId;
        if (created == m_beingCreated)
            return;
        m_beingCreated = created;
        Q_EMIT beingCreatedChanged();
    }));
    m_subscriptions.push_back(container.watch(bottomBarsInsetProvider(true), [this](int inset) {
        // Compares the finished sum: an inset of 60 is kept as 100, and a repeated 60 signals
        // nothing.
        if (m_bottomSpace == inset + 40)
            return;
        m_bottomSpace = inset + 40;
        Q_EMIT bottomSpaceChanged();
    }));
    m_subscriptions.push_back(container.watch(isExpandedProvider, [this](bool expanded) {
        if (m_expanded == expanded)
            return;
        m_expanded = expanded;
        Q_EMIT columnWidthChanged();
    }));
    // The callback leads to followPlace, which watches through m_container, so the container has
    // to be stored before this point.
    m_subscriptions.push_back(container.watch(
        noteProvider(m_noteId), [this](const AsyncValue<std::optional<Note>> &value) { setNoteValue(value); }));
}

// Turns the provider's value into the pane's status, note and document. Loading is tested before
// the error, so a retry after a failure keeps the error page until it has an answer.
void ReadingPaneModel::setNoteValue(const AsyncValue<std::optional<Note>> &value)
{
    // A reload keeps the page as it was until the new value is there.
    if (value.isLoading() && m_status != Status::loading)
        return;
    if (value.isLoading()) {
        m_status = Status::loading;
    } else if (value.hasError()) {
        m_status = Status::error;
        m_errorText = errorMessage(value.error());
        // Without a note, the actions that need one do nothing and the breadcrumb loses its place.
        m_note.reset();
    } else if (!value.value()) {
        m_status = Status::missing;
        m_note.reset();
    } else {
        m_status = Status::ready;
        m_note = value.value();
        // The document is filled before noteChanged goes out, so listeners find the page and the
        // note in step.
        m_document->showNote(*m_note);
    }
    Q_EMIT noteChanged();
    followPlace();
}

// Watches the names of the note's notebook and folder. An edit that leaves the note where it is
// keeps the present watches; a move, or losing the note, replaces them.
void ReadingPaneModel::followPlace()
{
    const QString notebook = m_note ? m_note->notebookId : QString();
    const std::optional<QString> folder = m_note ? m_note->folderId : std::nullopt;
    if (notebook == m_placeNotebook && folder == m_placeFolder && !m_placeSubscriptions.empty())
        return;
    // The old place's watches and names go together, so a moved note does not show its former
    // notebook while the new name loads.
    m_placeSubscriptions.clear();
    m_placeNotebook = notebook;
    m_placeFolder = folder;
    m_notebookName.reset();
    m_folderName.reset();
    if (m_container && !notebook.isEmpty()) {
        m_placeSubscriptions.push_back(
            m_container->watch(notebookNameProvider(notebook), [this](const AsyncValue<QString> &name) {
                // An error counts as no name even when an older value is still there.
                m_notebookName = name.hasValue() && !name.hasError() ? std::optional(name.value()) : std::nullopt;
                updateBreadcrumb();
            }));
        if (folder) {
            m_placeSubscriptions.push_back(
                m_container->watch(foldersProvider(notebook), [this](const AsyncValue<QList<Folder>> &folders) {
                    // Cleared before the search, so a folder that has left the list also leaves
                    // the breadcrumb.
                    m_folderName.reset();
                    if (folders.hasValue() && !folders.hasError()) {
                        for (const Folder &candidate : folders.value()) {
                            if (candidate.id == m_placeFolder)
                                m_folderName = candidate.name;
                        }
                    }
                    updateBreadcrumb();
                }));
        }
    }
    // Needed for a place without a notebook too, where no watch exists to clear the old text.
    updateBreadcrumb();
}

void ReadingPaneModel::updateBreadcrumb()
{
    const QString breadcrumb = noteBreadcrumb(m_notebookName, m_folderName);
    if (breadcrumb == m_breadcrumb)
        return;
    m_breadcrumb = breadcrumb;
    Q_EMIT breadcrumbChanged();
}

QString ReadingPaneModel::status() const
{
    switch (m_status) {
    case Status::loading:
        return QStringLiteral("loading");
    case Status::error:
        return QStringLiteral("error");
    case Status::missing:
        return QStringLiteral("missing");
    case Status::ready:
        break;
    }
    return QStringLiteral("ready");
}

bool ReadingPaneModel::showFormatSwitch() const
{
    // The transcript only has to be present; an empty one still counts.
    return m_note && m_note->rawTranscript && !m_note->pending;
}

int ReadingPaneModel::styleIndex() const
{
    // The reverse of chooseStyle: 1 is prose, and 0 stands for other styles and for no note.
    return m_note && m_note->style == NoteStyle::prose ? 1 : 0;
}

void ReadingPaneModel::setAvailableWidth(double width)
{
    // Differences within the relative tolerance of qFuzzyCompare are ignored, so rounding in the
    // layout sends no signal.
    if (qFuzzyCompare(m_availableWidth, width))
        return;
    m_availableWidth = width;
    Q_EMIT columnWidthChanged();
}

double ReadingPaneModel::columnWidth() const
{
    // The column never exceeds the space there is: a measure of 720 in a pane 500 wide gives 500.
    return std::min(m_availableWidth, readingMeasure(m_expanded, m_availableWidth));
}

// True means the caller must stop, and the toast has already been shown. Callers test their silent
// conditions first, so the toast appears only for an action that would otherwise go ahead.
bool ReadingPaneModel::refuseWhileCreated()
{
    if (!m_beingCreated)
        return false;
    showOrvaneToast(kStillBeingCreated);
    return true;
}

bool ReadingPaneModel::onCurrentRoute() const
{
    if (!m_container)
        return false;
    auto router = std::dynamic_pointer_cast<AppRouter>(m_container->read(routerProvider));
    // When the page can't be determined, the pane counts as current, so printing still works.
    if (!router || m_routeKey.isEmpty())
        return true;
    return !router->entries().isEmpty() && router->entries().last().key == m_routeKey;
}

void ReadingPaneModel::back()
{
    if (m_container)
        m_container->read(routerProvider)->pop();
}

void ReadingPaneModel::startEdit()
{
    if (!m_container || refuseWhileCreated())
        return;
    // Inside the shell, editing is a mode of the pane and adds no route; a full-window page pushes
    // the editor, and going back returns to the note.
    if (m_inPane)
        m_container->notifier(paneModeProvider).setState(PaneMode::edit);
    else
        m_container->read(routerProvider)->push(QStringLiteral("/note/") + encoded(m_noteId) + QStringLiteral("/edit"));
}

void ReadingPaneModel::showMenu(QQuickItem *anchor)
{
    if (!m_container || refuseWhileCreated())
        return;
    const ShowNoteMenu menu = m_container->read(showNoteMenuProvider);
    menu(*this, anchor);
}

// Takes plain left and right arrows and returns true for them even when step finds no neighbour.
// Auto-repeat is refused, so holding a key doesn't run through the notes. The keypad modifier is
// not in the mask, so keypad arrows count as plain.
bool ReadingPaneModel::handleKey(int key, int modifiers, bool autoRepeat)
{
    constexpr int kModifiers = Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier | Qt::MetaModifier;
    if (key != Qt::Key_Left && key != Qt::Key_Right)
        return false;
    if (autoRepeat || (modifiers & kModifiers) != 0)
        return false;
    step(key == Qt::Key_Right ? 1 : -1);
    return true;
}

void ReadingPaneModel::step(int delta)
{
    if (!m_container)
        return;
    const QStringList order = m_container->read(noteNavOrderProvider);
    const qsizetype index = order.indexOf(m_noteId);
    if (index < 0)
        return;
    const qsizetype target = index + delta;
    // The ends don't wrap: in a list of three, a step forward from index 2 gives 3, which equals
    // the size, and the pane stays.
    if (target < 0 || target >= order.size())
        return;
    // A desktop has no selection click to give.
    const QString id = order.at(target);
    // The full-window page is replaced, not pushed, so going back leaves reading instead of
    // retracing each note.
    if (m_inPane)
        m_container->notifier(selectedNoteProvider).setState(id);
    else
        m_container->read(routerProvider)->replace(QStringLiteral("/note/") + encoded(id));
}

void ReadingPaneModel::chooseStyle(int index)
{
    if (!m_note || !showFormatSwitch())
        return;
    const NoteStyle target = index == 1 ? NoteStyle::prose : NoteStyle::outline;
    // Compares with the note on screen to skip needless work; setStyle checks again against the
    // stored copy.
    if (target == m_note->style)
        return;
    runDetached(setStyle(target));
}

// Reads the note from the store, past the provider's cache. The caller must have checked
// m_container. After the first suspension it uses local copies alone, so it can finish without the
// pane.
QCoro::Task<std::optional<Note>> ReadingPaneModel::freshNote()
{
    ProviderContainer &container = *m_container;
    const QString noteId = m_noteId;
    auto opening = container.readFuture(noteRepositoryProvider);
    const std::shared_ptr<NoteRepository> repository = co_await opening;
    auto reading = repository->getNote(noteId);
    std::optional<Note> note = co_await reading;
    // The screen still shows a note that is gone, so the provider is made to look again and the
    // page can turn to "missing".
    if (!note)
        container.invalidate(noteProvider(noteId));
    co_return note;
}

QCoro::Task<void> ReadingPaneModel::setStyle(NoteStyle target)
{
    if (!m_container)
        co_return;
    const QPointer<ReadingPaneModel> self(this);
    ProviderContainer &container = *m_container;
    const QString noteId = m_noteId;
    // The store's copy, not the one on screen: the switch must not write back older content, and
    // a note trashed meanwhile is left alone.
    auto reading = freshNote();
    const std::optional<Note> note = co_await reading;
    if (!note || !self)
        co_return;
    const std::optional<NoteUpdate> swap = m_styles.switchTo(*note, target);
    // The store may already hold the wanted style although the screen did not; then nothing is
    // written.
    if (target == note->style)
        co_return;
    // No swap means there is no stored text to put in place for this style, so the note has to be
    // generated again.
    if (!swap) {
        auto regenerating = startRegenerate(target, false);
        co_await regenerating;
        co_return;
    }
    // From here the pane itself is not needed, so a switch already under way is still written if
    // the pane closes.
    auto opening = container.readFuture(noteRepositoryProvider);
    const std::shared_ptr<NoteRepository> repository = co_await opening;
    auto updating = repository->updateNote(noteId, *swap);
    co_await updating;
    refreshNotesContainer(container);
    container.invalidate(noteProvider(noteId));
}

// Opens a capture that regenerates this note. The task ends once that capture is opened and does
// not wait for the new text.
QCoro::Task<void> ReadingPaneModel::startRegenerate(NoteStyle style, bool recordHistory, bool summaryOnly)
{
    if (!m_container)
        co_return;
    const QPointer<ReadingPaneModel> self(this);
    ProviderContainer &container = *m_container;
    // Local models matter only with cloud processing off; with it on, the check and its wait are
    // skipped.
    if (!container.read(captureSettingsProvider).cloudProcessingEnabled) {
        const std::shared_ptr<ModelService> models = container.read(modelServiceProvider);
        auto checking = models->modelsDownloaded();
        const bool present = co_await checking;
        if (!self)
            co_return;
        if (!present) {
            showOrvaneToast(kRegenerateNeedsModels);
            co_return;
        }
    }
    // Regeneration replaces the content, so a later style switch must not write back a swap made
    // from the old text.
    m_styles.clear();
    openCapture(container, NewNoteTarget{.regenerateNoteId = m_noteId,
                                         .style = style,
                                         .summaryOnly = summaryOnly,
                                         .recordHistory = recordHistory});
}

// Checks the stored note before writing, so a task ticked on a note trashed meanwhile changes
// nothing.
QCoro::Task<void> ReadingPaneModel::toggleTask(QString blockId, bool checked)
{
    if (!m_container)
        co_return;
    ProviderContainer &container = *m_container;
    const QString noteId = m_noteId;
    auto reading = freshNote();
    const std::optional<Note> note = co_await reading;
    if (!note)
        co_return;
    auto opening = container.readFuture(noteRepositoryProvider);
    const std::shared_ptr<NoteRepository> repository = co_await opening;
    auto toggling = repository->toggleTaskBlock(noteId, blockId, checked);
    co_await toggling;
    // The page gets the new tick through its note watch, by way of this refresh.
    refreshNotesContainer(container);
    container.invalidate(noteProvider(noteId));
}

void ReadingPaneModel::showTranscript()
{
    runDetached(openTranscript());
}

// Shows the transcript and, if the reader asks and confirms, opens a capture from the recording.
// It waits three times for something outside the pane, and checks after each wait that the pane
// still exists.
QCoro::Task<void> ReadingPaneModel::openTranscript()
{
    if (!m_container || !m_note)
        co_return;
    const QPointer<ReadingPaneModel> self(this);
    ProviderContainer &container = *m_container;
    const QString noteId = m_noteId;
    // Copied before the first wait, since a reload can replace or clear m_note in the meantime.
    const QString transcript = m_note->rawTranscript.value_or(QString());
    // The kept recording, or the copy restored from the account's backup.
    auto resolving = localAudioPathFor(*m_note);
    // Without local audio the flyout still opens, but is told that re-transcribing is not
    // possible.
    const std::optional<QString> localAudio = co_await resolving;
    if (!self)
        co_return;
    const std::shared_ptr<Prompts> prompts = container.read(promptsProvider);
    auto showing = prompts->sideFlyout(
        {.title = QStringLiteral("TRANSCRIPT"),
         .body = QUrl(QStringLiteral("qrc:/Orvane/features/notes/TranscriptFlyoutBody.qml")),
         .properties = {{QStringLiteral("transcript"), transcript},
                        {QStringLiteral("canRetranscribe"), localAudio.has_value()}},
         .actions = QUrl(QStringLiteral("qrc:/Orvane/features/notes/TranscriptFlyoutActions.qml"))});
    const QVariant closedWith = co_await showing;
    // Closing the flyout in another way gives a different value and ends here.
    if (closedWith.toString() != kRetranscribe || !localAudio || !self)
        co_return;
    auto asking = prompts->confirm(
        {.message = QStringLiteral("This re-transcribes the original recording with your current settings and "
                                   "regenerates the note. The current version is saved to history, so you can "
                                   "restore it."),
         .confirmLabel = QStringLiteral("Re-transcribe"),
         .title = QStringLiteral("Re-transcribe from audio?")});
    const std::optional<bool> answer = co_await asking;
    // The answer can be empty as well as false, and both stop; only an explicit true goes on.
    if (answer != true || !self)
        co_return;
    // Uses the id and path taken earlier, so the capture works on the note whose transcript was
    // shown.
    openCapture(container, NewNoteTarget{.sourcePath = *localAudio, .importNoteId = noteId});
}

void ReadingPaneModel::printFromShortcut()
{
    // The page test comes before the refusal, so a pane covered by another page ignores the
    // shortcut without a toast.
    if (!m_container || !onCurrentRoute())
        return;
    if (refuseWhileCreated())
        return;
    const PrintNote print = m_container->read(printNoteProvider);
    runDetached(print(*m_container, m_noteId, this));
}

} // namespace orvane
