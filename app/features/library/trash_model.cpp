/*
 * Merges three watched lists into one status and one flat list of rows, and runs the menu and
 * header actions on them. Each change of a list is stored and triggers a full rebuild, which fills
 * the entries and the card rows in step so that a row index finds its entry. The actions are
 * coroutines that go through the repository and then refresh the note data; they do not edit the
 * rows themselves, so the display follows only what the watched lists deliver. start() has to run
 * first: without a container the actions return at once.
 */
#include "features/library/trash_model.h"

#include "core/app/run_detached.h"
#include "core/data/note_repository_provider.h"
#include "core/widgets/prompts.h"
#include "features/notes/providers/note_read_providers.h"
#include "features/notes/providers/notes_refresh.h"
#include "platform/errors/error_description.h"
#include "platform/state/qml_provider_scope.h"
#include "platform/time/clock.h"
#include "router/pane_state.h"
#include "router/router.h"

#include <QPointer>
#include <QQmlEngine>

namespace orvane {

namespace {

// In microseconds, matching the clock value that ageLabel receives.
constexpr qint64 kDayMicros = 86'400'000'000;
constexpr qint64 kHourMicros = 3'600'000'000;
constexpr qint64 kMinuteMicros = 60'000'000;

// Runs detached: holding the repository keeps it alive for as long as the sweep runs.
QCoro::Task<void> sweepMedia(std::shared_ptr<NoteRepository> repository)
{
    auto sweeping = repository->sweepMediaFiles();
    co_await sweeping;
}

// A list without a value counts as holding no entries; hasValue() is tested first so that value()
// is not read without one.
template<typename T>
bool holdsEntries(const AsyncValue<QList<T>> &value)
{
    return value.hasValue() && !value.value().isEmpty();
}

} // namespace

// The row model is a child of this object, so Qt deletes it along with its parent and the raw
// pointer needs no cleanup.
TrashModel::TrashModel(QObject *parent)
    : QObject(parent)
    , m_rows(new NoteCardListModel(this))
{
}

TrashModel::~TrashModel() = default;

// Waits until the engine has finished creating the component. An object created outside an engine
// gets null from qmlEngine and stays unstarted until start() is called directly.
void TrashModel::componentComplete()
{
    if (QQmlEngine *engine = qmlEngine(this))
        start(QmlProviderScope::of(*engine));
}

void TrashModel::setEmbedded(bool embedded)
{
    if (m_embedded == embedded)
        return;
    m_embedded = embedded;
    Q_EMIT embeddedChanged();
}

void TrashModel::start(ProviderContainer &container)
{
    // A second start is ignored, so the model stays with its first container and does not watch
    // the lists twice.
    if (m_container)
        return;
    m_container = &container;
    // The three watches work alike: each replaces its whole stored value, loading and error states
    // included, before rebuild() reads all three.
    m_notebooksWatch = container.watch(trashedNotebooksProvider, [this](const AsyncValue<QList<Notebook>> &value) {
        m_notebooks = value;
        rebuild();
    });
    m_foldersWatch = container.watch(trashedFoldersProvider, [this](const AsyncValue<QList<TrashedFolder>> &value) {
        m_folders = value;
        rebuild();
    });
    m_notesWatch = container.watch(trashProvider, [this](const AsyncValue<QList<Note>> &value) {
        m_notes = value;
        rebuild();
    });
}

// Works out the state afresh from the three stored values, not from the previous rows. An error
// outranks loading, and loading outranks empty and list, so two filled lists still show as loading
// while the third has no value. Outside the list state both the entries and the rows end up
// cleared.
void TrashModel::rebuild()
{
    Status status = Status::list;
    QString errorText;
    // The first failing list, in the notes, notebooks, folders order, speaks for the body.
    if (m_notes.hasError())
        errorText = errorMessage(m_notes.error());
    else if (m_notebooks.hasError())
        errorText = errorMessage(m_notebooks.error());
    else if (m_folders.hasError())
        errorText = errorMessage(m_folders.error());
    const bool failed = m_notes.hasError() || m_notebooks.hasError() || m_folders.hasError();
    // Computed apart from the status: with one note loaded and the folders still loading, the
    // status is loading yet this is already true.
    const bool hasEntries = holdsEntries(m_notebooks) || holdsEntries(m_folders) || holdsEntries(m_notes);
    if (failed)
        status = Status::error;
    else if (!m_notes.hasValue() || !m_notebooks.hasValue() || !m_folders.hasValue())
        status = Status::loading;
    else if (!hasEntries)
        status = Status::empty;

    QList<Entry> entries;
    QList<NoteCardRow> rows;
    if (status == Status::list) {
        // Labels take up a row too, so each gets a placeholder entry. With two notebooks and one
        // note the rows are label, notebook, notebook, label, note, and index 4 reaches the note
        // in both lists.
        const auto section = [&](const QString &label) {
            entries.append(Entry{.kind = NoteCardRow::Kind::section});
            rows.append(NoteCardRow{.kind = NoteCardRow::Kind::section, .title = label});
        };
        const QList<Notebook> &notebooks = m_notebooks.value();
        const QList<TrashedFolder> &folders = m_folders.value();
        const QList<Note> &notes = m_notes.value();
        if (!notebooks.isEmpty())
            section(QStringLiteral("NOTEBOOKS"));
        for (const Notebook &notebook : notebooks) {
            entries.append(Entry{NoteCardRow::Kind::notebook, notebook.id, notebook.name, notebook.noteCount});
            rows.append(NoteCardRow{.kind = NoteCardRow::Kind::notebook,
                                    .id = notebook.id,
                                    .title = notebook.name,
                                    .preview = noteCountText(notebook.noteCount)});
        }
        if (!folders.isEmpty())
            section(QStringLiteral("FOLDERS"));
        for (const TrashedFolder &trashed : folders) {
            entries.append(Entry{NoteCardRow::Kind::folder, trashed.folder.id, trashed.folder.name, trashed.noteCount});
            rows.append(NoteCardRow{.kind = NoteCardRow::Kind::folder,
                                    .id = trashed.folder.id,
                                    .title = trashed.folder.name,
                                    .preview = noteCountText(trashed.noteCount)});
        }
        // A lone notes section needs no label.
        if (!notes.isEmpty() && (!notebooks.isEmpty() || !folders.isEmpty()))
            section(QStringLiteral("NOTES"));
        // Read once, so the ages in this rebuild are all measured from the same moment; the labels
        // then stay as they are until the next rebuild.
        const qint64 now = Clock::current().nowMicros();
        for (const Note &note : notes) {
            entries.append(Entry{NoteCardRow::Kind::note, note.id, note.title, 0});
            rows.append(NoteCardRow{.kind = NoteCardRow::Kind::note,
                                    .id = note.id,
                                    .title = note.title,
                                    .preview = note.preview,
                                    .meta = ageLabel(note.deletedAt, now)});
        }
    }

    // The entries are replaced before the rows, so whatever reacts to the row change already finds
    // matching entries.
    m_entries = std::move(entries);
    m_rows->setRows(std::move(rows));
    // The rows are set on every rebuild, but the signal goes out only when one of the three
    // properties it announces differs.
    if (status != m_status || errorText != m_errorText || hasEntries != m_hasEntries) {
        m_status = status;
        m_errorText = errorText;
        m_hasEntries = hasEntries;
        Q_EMIT contentChanged();
    }
}

QString TrashModel::status() const
{
    switch (m_status) {
    case Status::loading:
        return QStringLiteral("loading");
    case Status::error:
        return QStringLiteral("error");
    case Status::empty:
        return QStringLiteral("empty");
    case Status::list:
        break;
    }
    return QStringLiteral("list");
}

void TrashModel::setEmptying(bool emptying)
{
    if (m_emptying == emptying)
        return;
    m_emptying = emptying;
    Q_EMIT emptyingChanged();
}

void TrashModel::openMenu(int row, QQuickItem *anchor)
{
    showMenu(row, anchor, std::nullopt);
}

void TrashModel::openMenuAt(int row, QPointF position)
{
    showMenu(row, nullptr, position);
}

// Both menu openers end here: a tap passes an anchor and no position, a secondary click a position
// and no anchor. An index outside the entries, or that of a label, opens nothing.
void TrashModel::showMenu(int row, QQuickItem *anchor, std::optional<QPointF> position)
{
    if (!m_container || row < 0 || row >= m_entries.size())
        return;
    // Copied, because a rebuild may replace m_entries while the menu is open; the actions keep to
    // the entry that was chosen, not to whatever has moved to that row since.
    const Entry entry = m_entries.at(row);
    if (entry.kind == NoteCardRow::Kind::section)
        return;
    // The actions run on their own: they may outlive the screen, and reach the data through
    // the container, which does.
    const QPointer<TrashModel> self(this);
    QList<SheetMenuItem> items{
        {.icon = QStringLiteral("restore"),
         .label = QStringLiteral("Restore"),
         .onTap = [self, entry] {
             // The menu can still be open when the model is destroyed; the guarded pointer is then
             // null and the tap does nothing.
             if (self)
                 runDetached(self->restore(entry));
         }},
        {.icon = QStringLiteral("trash"),
         .label = QStringLiteral("Delete permanently"),
         .onTap =
             [self, entry] {
                 if (self)
                     runDetached(self->deleteForever(entry));
             },
         .destructive = true},
    };
    const std::shared_ptr<Prompts> prompts = m_container->read(promptsProvider);
    runDetached(prompts->sheetMenu({.items = std::move(items), .anchor = anchor, .position = position}));
}

// Takes the entry by value so that the coroutine owns it across its waits. A failure to open the
// repository or to restore leaves through the returned task.
QCoro::Task<void> TrashModel::restore(Entry entry)
{
    if (!m_container)
        co_return;
    // Bound before the first wait: from here on only locals are used, so the restore can finish
    // after the model has been destroyed.
    ProviderContainer &container = *m_container;
    auto opening = container.readFuture(noteRepositoryProvider);
    const std::shared_ptr<NoteRepository> repository = co_await opening;
    switch (entry.kind) {
    case NoteCardRow::Kind::notebook: {
        auto restoring = repository->restoreNotebook(entry.id);
        co_await restoring;
        break;
    }
    case NoteCardRow::Kind::folder: {
        auto restoring = repository->restoreFolder(entry.id);
        co_await restoring;
        break;
    }
    case NoteCardRow::Kind::note: {
        auto restoring = repository->restoreNote(entry.id);
        co_await restoring;
        break;
    }
    case NoteCardRow::Kind::section:
        co_return;
    }
    refreshNotesContainer(container);
}

QCoro::Task<void> TrashModel::deleteForever(Entry entry)
{
    if (!m_container || entry.kind == NoteCardRow::Kind::section)
        co_return;
    ProviderContainer &container = *m_container;
    const std::shared_ptr<Prompts> prompts = container.read(promptsProvider);
    // The message and title are built from the entry before the wait, so the question keeps its
    // wording even if the lists change meanwhile.
    auto asking = prompts->confirm({.message = deleteMessage(entry),
                                    .confirmLabel = QStringLiteral("Delete"),
                                    .title = QStringLiteral("Delete \"%1\" forever?").arg(entry.name)});
    const std::optional<bool> answer = co_await asking;
    // An empty optional also differs from true, so a missing answer stops here just as a refusal
    // does.
    if (answer != true)
        co_return;
    auto opening = container.readFuture(noteRepositoryProvider);
    const std::shared_ptr<NoteRepository> repository = co_await opening;
    switch (entry.kind) {
    case NoteCardRow::Kind::notebook: {
        auto deleting = repository->deleteNotebook(entry.id);
        co_await deleting;
        break;
    }
    case NoteCardRow::Kind::folder: {
        auto deleting = repository->deleteFolderPermanently(entry.id);
        co_await deleting;
        break;
    }
    case NoteCardRow::Kind::note: {
        auto deleting = repository->deleteNote(entry.id);
        co_await deleting;
        break;
    }
    case NoteCardRow::Kind::section:
        co_return;
    }
    // Started once the deletion has finished, but not waited for: the refresh below does not
    // depend on how long the sweep takes or whether it succeeds.
    runDetached(sweepMedia(repository));
    refreshNotesContainer(container);
}

void TrashModel::emptyTrash()
{
    runDetached(runEmptyTrash());
}

QCoro::Task<void> TrashModel::runEmptyTrash()
{
    if (!m_container)
        co_return;
    const QPointer<TrashModel> self(this);
    ProviderContainer &container = *m_container;
    const std::shared_ptr<Prompts> prompts = container.read(promptsProvider);
    auto asking = prompts->confirm(
        {.message = QStringLiteral("This permanently removes every note in the Trash. This cannot be undone."),
         .confirmLabel = QStringLiteral("Empty trash"),
         .title = QStringLiteral("Empty the Trash?")});
    const std::optional<bool> answer = co_await asking;
    if (answer != true)
        co_return;
    auto opening = container.readFuture(noteRepositoryProvider);
    const std::shared_ptr<NoteRepository> repository = co_await opening;
    // The confirmation and the opening of the repository can both outlast the screen. If the model
    // has gone by now, nothing is emptied; otherwise it still exists for setEmptying, as no wait
    // lies between.
    if (!self)
        co_return;
    setEmptying(true);
    try {
        auto emptying = repository->emptyTrash();
        co_await emptying;
    } catch (...) {
        // Without this the header would keep showing its ring after a failed attempt. The model is
        // checked again because it may have gone during the wait.
        if (self)
            self->setEmptying(false);
        throw;
    }
    runDetached(sweepMedia(repository));
    if (self)
        setEmptying(false);
    // Refreshed even when the screen has gone meanwhile: the cached lists would otherwise still
    // hold what was just deleted the next time the Trash opens.
    refreshNotesContainer(container);
}

void TrashModel::close()
{
    if (!m_container)
        return;
    if (m_embedded) {
        m_container->notifier(settingsPaneProvider).pop();
        return;
    }
    const std::shared_ptr<Router> router = m_container->read(routerProvider);
    // With no earlier route to return to, the back button leads to the root instead of doing
    // nothing.
    if (router->canPop())
        router->pop();
    else
        router->go(QStringLiteral("/"));
}

// Picks the largest unit that fits at least once and drops the remainder. Trashed at 1,000 ms and
// seen at 181,000,000 microseconds, the age is 180,000,000: no whole day or hour but three
// minutes, so "3m ago". An age of 25 hours gives "1d ago".
QString TrashModel::ageLabel(std::optional<qint64> trashedAtMs, qint64 nowMicros)
{
    if (!trashedAtMs)
        return {};
    // Whole-number division: a time in the future comes out at or below zero, "just now".
    const qint64 age = nowMicros - *trashedAtMs * 1000;
    if (const qint64 days = age / kDayMicros; days > 0)
        return QStringLiteral("%1d ago").arg(days);
    if (const qint64 hours = age / kHourMicros; hours > 0)
        return QStringLiteral("%1h ago").arg(hours);
    const qint64 minutes = age / kMinuteMicros;
    if (minutes < 1)
        return QStringLiteral("just now");
    return QStringLiteral("%1m ago").arg(minutes);
}

QString TrashModel::noteCountText(qint64 count)
{
    return QString::number(count) + (count == 1 ? QStringLiteral(" note") : QStringLiteral(" notes"));
}

// A notebook's count enters the text only when it is above zero, while a folder's message leaves
// its count out. A section would get the note's wording, but deleteForever returns before asking
// about one.
QString TrashModel::deleteMessage(const Entry &entry)
{
    switch (entry.kind) {
    case NoteCardRow::Kind::notebook:
        if (entry.noteCount > 0) {
            return QStringLiteral("This permanently removes the notebook and all ") + noteCountText(entry.noteCount)
                   + QStringLiteral(" inside it. This cannot be undone.");
        }
        return QStringLiteral("This permanently removes the notebook. This cannot be undone.");
    case NoteCardRow::Kind::folder:
        return QStringLiteral("This permanently removes the folder and every note inside it. This cannot be undone.");
    case NoteCardRow::Kind::note:
    case NoteCardRow::Kind::section:
        break;
    }
    return QStringLiteral("This permanently removes the note. This cannot be undone.");
}

} // namespace orvane
