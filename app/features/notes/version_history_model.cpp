/*
 * Lists the saved versions of one note as a Qt list model and lets the user preview, restore or
 * clear them. start() subscribes to the note and to its version list; from then on the rows change
 * when those subscriptions report, and the actions write to the repository and then refresh the
 * providers. Restoring spans two coroutines: openVersion() shows the preview flyout and waits for
 * its result, while askRestore() asks for confirmation and closes that flyout with true, which
 * lets openVersion() go on. Both the container and the note id have to be in place before any of
 * this works.
 */
#include "features/notes/version_history_model.h"

#include "core/app/run_detached.h"
#include "core/data/attachments/attachment_refs.h"
#include "core/data/note_repository_provider.h"
#include "core/data/notes/note_repository.h"
#include "core/widgets/document/document_model.h"
#include "core/widgets/prompts.h"
#include "core/widgets/side_flyout_request.h"
#include "core/widgets/toast_service.h"
#include "features/notes/providers/note_read_providers.h"
#include "features/notes/providers/notes_refresh.h"
#include "platform/errors/error_description.h"
#include "platform/state/qml_provider_scope.h"
#include "platform/text/trim.h"
#include "platform/time/clock.h"
#include "platform/time/local_zone.h"
#include "router/pane_state.h"
#include "router/router.h"

#include <QPointer>
#include <QQmlEngine>
#include <QUrl>

#include <algorithm>
#include <chrono>

namespace orvane {

namespace {

using namespace std::chrono_literals;

// Counted in QChar units, without the ellipsis that a cut preview gets on top.
constexpr int kPreviewLength = 100;

} // namespace

VersionHistoryModel::VersionHistoryModel(QObject *parent)
    : QAbstractListModel(parent)
{
}

VersionHistoryModel::~VersionHistoryModel() = default;

// QML has assigned the initial properties by now, so start() sees the final note id. An object
// made outside a QML engine has no scope to look up and stays idle until start() is called
// directly.
void VersionHistoryModel::componentComplete()
{
    if (QQmlEngine *engine = qmlEngine(this))
        start(QmlProviderScope::of(*engine));
}

// Set this before start(): the watches are bound to the id they were created with, and nothing
// here moves them to another note.
void VersionHistoryModel::setNoteId(const QString &noteId)
{
    if (m_noteId == noteId)
        return;
    m_noteId = noteId;
    Q_EMIT noteIdChanged();
}

void VersionHistoryModel::setEmbedded(bool embedded)
{
    if (m_embedded == embedded)
        return;
    m_embedded = embedded;
    Q_EMIT embeddedChanged();
}

// Runs once; a second call would add a duplicate pair of watches. The container is kept as a plain
// pointer and the coroutines hold a reference to it across their waits, so it must outlive them.
void VersionHistoryModel::start(ProviderContainer &container)
{
    if (m_container)
        return;
    m_container = &container;
    m_subscriptions.push_back(container.watch(
        noteProvider(m_noteId), [this](const AsyncValue<std::optional<Note>> &value) { setNote(value); }));
    m_subscriptions.push_back(container.watch(
        noteVersionsProvider(m_noteId), [this](const AsyncValue<QList<NoteVersion>> &value) { setVersions(value); }));
}

// Keeps only the note's current title, which decides whether a tile shows its own. A reload
// without a value keeps the last title so tiles don't flicker; an error or a note that is gone
// drops it, and then each tile shows its title.
void VersionHistoryModel::setNote(const AsyncValue<std::optional<Note>> &value)
{
    std::optional<QString> title;
    if (value.hasValue() && !value.hasError() && value.value())
        title = value.value()->title;
    else if (value.isLoading())
        title = m_noteTitle;
    if (title == m_noteTitle)
        return;
    m_noteTitle = title;
    // Without rows, index(0) would be invalid. Only the one role depends on the note, so the views
    // needn't reread the others.
    if (!m_versions.isEmpty())
        Q_EMIT dataChanged(index(0), index(int(m_versions.size()) - 1), {ShowTitleRole});
}

void VersionHistoryModel::setVersions(const AsyncValue<QList<NoteVersion>> &value)
{
    // A reload keeps the list as it was until the new one is there.
    if (value.isLoading() && m_status != Status::loading)
        return;
    // Status and rows change together inside the reset, and versionsChanged follows it, so a
    // listener reading status() finds the model already consistent.
    beginResetModel();
    if (value.isLoading()) {
        m_status = Status::loading;
    } else if (value.hasError()) {
        m_status = Status::error;
        m_errorText = errorMessage(value.error());
        m_versions.clear();
    } else {
        m_status = Status::ready;
        m_versions = value.value();
    }
    endResetModel();
    Q_EMIT versionsChanged();
}

QString VersionHistoryModel::status() const
{
    switch (m_status) {
    case Status::loading:
        return QStringLiteral("loading");
    case Status::error:
        return QStringLiteral("error");
    case Status::ready:
        break;
    }
    // "empty" is not a stored state: it is a successful load with no versions.
    return m_versions.isEmpty() ? QStringLiteral("empty") : QStringLiteral("ready");
}

int VersionHistoryModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: rows have no children, so a valid parent gets 0.
    return parent.isValid() ? 0 : int(m_versions.size());
}

QVariant VersionHistoryModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= m_versions.size())
        return {};
    const NoteVersion &version = m_versions.at(index.row());
    switch (role) {
    case StampRole:
        return _stamp(version.createdAt);
    case StyleLabelRole:
        return styleLabel(version.style);
    case TitleRole:
        return version.title;
    case ShowTitleRole:
        // Without the note loaded every tile names its version.
        return !m_noteTitle || version.title != *m_noteTitle;
    case PreviewRole:
        return _preview(version);
    default:
        return {};
    }
}

QHash<int, QByteArray> VersionHistoryModel::roleNames() const
{
    return {{StampRole, "stamp"},
            {StyleLabelRole, "styleLabel"},
            {TitleRole, "title"},
            {ShowTitleRole, "showTitle"},
            {PreviewRole, "preview"}};
}

void VersionHistoryModel::close()
{
    if (!m_container)
        return;
    if (m_embedded)
        m_container->notifier(paneModeProvider).setState(PaneMode::read);
    else
        m_container->read(routerProvider)->pop();
}

void VersionHistoryModel::clear()
{
    runDetached(clearVersions());
}

// Takes a row number from the view, which may be out of date after a reset, hence the range check.
// The version is copied into the coroutine, so later list changes don't affect the open preview.
void VersionHistoryModel::open(int index)
{
    if (index < 0 || index >= m_versions.size())
        return;
    runDetached(openVersion(m_versions.at(index)));
}

void VersionHistoryModel::confirmRestore(QObject *flyout)
{
    runDetached(askRestore(flyout));
}

// Works on locals after the first wait, never on members, so a confirmed clearing finishes even if
// the model is destroyed meanwhile.
QCoro::Task<void> VersionHistoryModel::clearVersions()
{
    if (!m_container)
        co_return;
    ProviderContainer &container = *m_container;
    const QString noteId = m_noteId;
    const std::shared_ptr<Prompts> prompts = container.read(promptsProvider);
    auto asking = prompts->confirm({.message = QStringLiteral("Every saved version of this note will be permanently "
                                                              "deleted. The note itself is unaffected."),
                                    .confirmLabel = QStringLiteral("Clear"),
                                    .title = QStringLiteral("Clear version history?")});
    const std::optional<bool> confirmed = co_await asking;
    // Both false and no answer at all end here; only an explicit true deletes.
    if (confirmed != true)
        co_return;
    auto loading = container.readFuture(noteRepositoryProvider);
    const std::shared_ptr<NoteRepository> repository = co_await loading;
    auto clearing = repository->clearNoteVersions(noteId);
    co_await clearing;
    refreshNotesContainer(container);
}

QCoro::Task<void> VersionHistoryModel::askRestore(QObject *flyout)
{
    if (!m_container)
        co_return;
    // The flyout can be destroyed while the question is open; the QPointer then turns null and the
    // answer is dropped.
    const QPointer<QObject> panel(flyout);
    const std::shared_ptr<Prompts> prompts = m_container->read(promptsProvider);
    auto asking = prompts->confirm({.message = QStringLiteral("Your current version is saved to history first, so you "
                                                              "can undo this."),
                                    .confirmLabel = QStringLiteral("Restore"),
                                    .title = QStringLiteral("Restore this version?"),
                                    .destructive = false});
    const std::optional<bool> confirmed = co_await asking;
    if (confirmed != true || !panel)
        co_return;
    // A flyout already on its way out keeps the result it is closing with.
    if (auto *request = qobject_cast<PromptRequest *>(panel.data()); request && request->closing())
        co_return;
    // Called by name because the flyout is only known as a QObject. The true passed here is what
    // openVersion() compares its result with.
    QMetaObject::invokeMethod(panel.data(), "close", Q_ARG(QVariant, QVariant(true)));
}

QCoro::Task<void> VersionHistoryModel::openVersion(NoteVersion version)
{
    if (!m_container)
        co_return;
    const QPointer<VersionHistoryModel> self(this);
    ProviderContainer &container = *m_container;
    const QString noteId = m_noteId;

    // The preview's body shows the version as the reading pane would show such a note.
    Note shown;
    shown.title = version.title;
    shown.blocks = version.blocks;
    shown.style = version.style;
    shown.rawTranscript = version.rawTranscript;
    // Owned by the model, so it is freed even if the model goes while the flyout is open.
    auto *document = new DocumentModel(this);
    document->showNote(shown);
    const std::shared_ptr<Prompts> prompts = container.read(promptsProvider);
    auto showing = prompts->sideFlyout(
        {.title = _stamp(version.createdAt).toUpper(),
         .body = QUrl(QStringLiteral("qrc:/Orvane/features/notes/VersionPreviewBody.qml")),
         .properties = {{QStringLiteral("title"), version.title},
                        {QStringLiteral("summary"), version.summary},
                        {QStringLiteral("document"), QVariant::fromValue<QObject *>(document)},
                        {QStringLiteral("styleLabel"), styleLabel(version.style)},
                        {QStringLiteral("history"), QVariant::fromValue<QObject *>(this)}},
         .actions = QUrl(QStringLiteral("qrc:/Orvane/features/notes/VersionStyleChip.qml")),
         .footer = QUrl(QStringLiteral("qrc:/Orvane/features/notes/VersionRestoreBar.qml"))});
    const QVariant result = co_await showing;
    // If the model is gone, its child document went with it, so this check has to come before
    // deleteLater().
    if (!self)
        co_return;
    document->deleteLater();
    if (result != QVariant(true))
        co_return;

    // From here on the restore no longer needs the model: it runs on the copied id, the copied
    // version and the container.
    auto loading = container.readFuture(noteRepositoryProvider);
    const std::shared_ptr<NoteRepository> repository = co_await loading;
    // The store does nothing for a version that went meanwhile (cleared, or on another device);
    // saying "Version restored" then would report a failure as success.
    auto listing = repository->getNoteVersions(noteId);
    const QList<NoteVersion> stored = co_await listing;
    const bool present = std::any_of(stored.cbegin(), stored.cend(),
                                     [&version](const NoteVersion &candidate) { return candidate.id == version.id; });
    if (!present) {
        refreshNotesContainer(container);
        co_return;
    }
    auto restoring = repository->restoreNoteVersion(noteId, version.id);
    co_await restoring;
    refreshNotesContainer(container);
    container.invalidate(noteProvider(noteId));
    // Checked again, since the model may have gone during the store calls; the toast appears
    // either way.
    if (self)
        close();
    showOrvaneToast(QStringLiteral("Version restored"), {.duration = 1600ms});
}

QString VersionHistoryModel::styleLabel(NoteStyle style)
{
    return style == NoteStyle::prose ? QStringLiteral("Prose") : QStringLiteral("Outline");
}

// 12-hour clock where hours 0 and 12 both read 12: 00:07 gives "12:07 AM", 12:30 gives "12:30 PM",
// 15:05 gives "3:05 PM".
QString VersionHistoryModel::_time(const QTime &time)
{
    const int hour = time.hour() % 12 == 0 ? 12 : time.hour() % 12;
    return QStringLiteral("%1:%2 %3")
        .arg(hour)
        .arg(time.minute(), 2, 10, QLatin1Char('0'))
        .arg(time.hour() < 12 ? QStringLiteral("AM") : QStringLiteral("PM"));
}

// Both times must be in the same zone, as their calendar dates are compared. Created 23:50 on 4
// March and read at 00:10 on 5 March gives days = 1, so "Yesterday, 11:50 PM"; two days later it
// is "Mar 4, 11:50 PM". A creation date after today gives a negative count and also takes the
// dated form.
QString VersionHistoryModel::stampAt(const QDateTime &created, const QDateTime &now)
{
    static const QStringList months = {QStringLiteral("Jan"), QStringLiteral("Feb"), QStringLiteral("Mar"),
                                       QStringLiteral("Apr"), QStringLiteral("May"), QStringLiteral("Jun"),
                                       QStringLiteral("Jul"), QStringLiteral("Aug"), QStringLiteral("Sep"),
                                       QStringLiteral("Oct"), QStringLiteral("Nov"), QStringLiteral("Dec")};
    const QString clock = _time(created.time());
    // Calendar days between the two dates: a day of 23 or 25 hours (a clock change) is still one
    // day, so yesterday never reads as today.
    const qint64 days = created.date().daysTo(now.date());
    if (days == 0)
        return QStringLiteral("Today, ") + clock;
    if (days == 1)
        return QStringLiteral("Yesterday, ") + clock;
    return months.value(created.date().month() - 1) + u' ' + QString::number(created.date().day())
           + QStringLiteral(", ") + clock;
}

QString VersionHistoryModel::_stamp(qint64 createdMs)
{
    const LocalZone zone = LocalZone::current();
    // The stored time is in milliseconds and the zone takes microseconds: 1500 becomes 1500000.
    return stampAt(zone.dateTime(createdMs * 1000), zone.dateTime(Clock::current().nowMicros()));
}

// Uses the first block that still has text after stripping, then the first summary line, then
// "Empty".
QString VersionHistoryModel::_preview(const NoteVersion &version)
{
    static const QString kMarks = QStringLiteral("*#>_`-");
    for (const NoteBlock &block : version.blocks) {
        QString text = stripImageTokens(block.text);
        // Marks go wherever they stand, and trimming comes after, because removing them can leave
        // spaces: "# Plan *today*" becomes " Plan today", then "Plan today". A block of only "---"
        // ends up empty and is skipped.
        text.removeIf([](QChar c) { return kMarks.contains(c); });
        text = trimWs(text);
        if (text.isEmpty())
            continue;
        if (text.size() <= kPreviewLength)
            return text;
        return text.left(kPreviewLength) + QStringLiteral("\u2026");
    }
    if (!version.summary.isEmpty())
        return version.summary.first();
    return QStringLiteral("Empty");
}

} // namespace orvane
