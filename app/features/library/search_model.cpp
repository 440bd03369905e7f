/*
 * Turns typed text into a list of matching note cards for a QML screen. A text change restarts a
 * pause; when it runs out, the trimmed text becomes the query and a watch on that query's provider
 * delivers the answers. Each answer sets the status and the notes, from which the card rows are
 * rebuilt; a change of layout or selection rebuilds the same rows without searching again.
 * Searching needs the container, so it has to be started first.
 */
#include "features/library/search_model.h"

#include "core/app/run_detached.h"
#include "features/notes/providers/note_read_providers.h"
#include "platform/errors/error_description.h"
#include "platform/state/qml_provider_scope.h"
#include "platform/text/trim.h"
#include "router/navigation_actions.h"
#include "router/pane_layout.h"
#include "router/pane_state.h"
#include "router/router.h"

#include <QQmlEngine>

namespace orvane {

SearchModel::SearchModel(QObject *parent)
    : QObject(parent)
    , m_results(new NoteCardListModel(this))
{
}

SearchModel::~SearchModel() = default;

// An object with no QML engine stays unstarted here until start() is called directly.
void SearchModel::componentComplete()
{
    if (QQmlEngine *engine = qmlEngine(this))
        start(QmlProviderScope::of(*engine));
}

void SearchModel::start(ProviderContainer &container)
{
    // A second call is ignored, so the watches stay with the first container.
    if (m_container)
        return;
    m_container = &container;
    // The selection marks a card only in the two-pane layout, so it is followed only there.
    m_expandedWatch = container.watch(isExpandedProvider, [this](bool expanded) {
        m_expanded = expanded;
        if (!expanded) {
            // Leaving the two-pane layout ends the selection watch and forgets its last value; the
            // rebuild then takes the mark off the card.
            m_selectedWatch.cancel();
            m_selected.reset();
            updateRows();
            return;
        }
        m_selectedWatch = m_container->watch(selectedNoteProvider, [this](const std::optional<QString> &selected) {
            m_selected = selected;
            updateRows();
        });
    });
}

void SearchModel::setText(const QString &text)
{
    if (m_text == text)
        return;
    m_text = text;
    Q_EMIT textChanged();
    // Each change starts the pause again; the handle cancels the pending one, and a screen that
    // has gone takes its timer with it.
    m_debounce = Timers::current().singleShot(kDebounce, this, [this] { applyQuery(); });
}

void SearchModel::applyQuery()
{
    const QString query = trimWs(m_text);
    // Typing a space after "tea" trims back to "tea", so the current search and its cards stay.
    if (query == m_query)
        return;
    m_query = query;
    Q_EMIT queryChanged();
    // The former query's watch ends first, so a late answer cannot fill the list under the new
    // query.
    m_searchWatch.cancel();
    m_notes.clear();
    if (query.isEmpty() || !m_container) {
        setStatus(Status::hint);
        updateRows();
        return;
    }
    // Set before watching, so an answer delivered during the watch call is not overwritten by
    // "loading".
    setStatus(Status::loading);
    updateRows();
    m_searchWatch = m_container->watch(searchProvider(query),
                                       [this](const AsyncValue<QList<Note>> &value) { setResults(value); });
}

void SearchModel::setResults(const AsyncValue<QList<Note>> &value)
{
    // A refresh of the same query keeps what is shown until its new answer is there.
    if (value.isLoading() && m_status != Status::loading)
        return;
    if (value.isLoading()) {
        setStatus(Status::loading);
    } else if (value.hasError()) {
        // A failed refresh also drops the cards shown so far, leaving open() no row to act on.
        m_notes.clear();
        setStatus(Status::error, errorMessage(value.error()));
    } else {
        m_notes = value.value();
        setStatus(m_notes.isEmpty() ? Status::empty : Status::results);
    }
    updateRows();
}

void SearchModel::setStatus(Status status, const QString &errorText)
{
    // The text is compared too, so a second error with another message still notifies.
    if (m_status == status && m_errorText == errorText)
        return;
    m_status = status;
    m_errorText = errorText;
    Q_EMIT statusChanged();
}

// Rows keep the order of m_notes, which lets open() use a row number as an index into it. With no
// selection, m_selected equals no id and no card is marked.
void SearchModel::updateRows()
{
    QList<NoteCardRow> rows;
    rows.reserve(m_notes.size());
    for (const Note &note : std::as_const(m_notes)) {
        // Search results carry no pin mark.
        rows.append(NoteCardRow{.id = note.id,
                                .title = note.title,
                                .preview = note.preview,
                                .meta = note.listTime,
                                .selected = m_expanded && m_selected == note.id});
    }
    m_results->setRows(std::move(rows));
}

QString SearchModel::status() const
{
    switch (m_status) {
    case Status::hint:
        return QStringLiteral("hint");
    case Status::loading:
        return QStringLiteral("loading");
    case Status::error:
        return QStringLiteral("error");
    case Status::empty:
        return QStringLiteral("empty");
    case Status::results:
        break;
    }
    return QStringLiteral("results");
}

QString SearchModel::message() const
{
    switch (m_status) {
    case Status::hint:
        return QStringLiteral("Find a word, a name, a phrase.");
    case Status::empty:
        return QStringLiteral("No matches.");
    default:
        return {};
    }
}

void SearchModel::open(int row)
{
    // A row number that no longer fits the current notes, such as one from a list since cleared,
    // is ignored.
    if (!m_container || row < 0 || row >= m_notes.size())
        return;
    QStringList order;
    order.reserve(m_notes.size());
    for (const Note &note : std::as_const(m_notes))
        order.append(note.id);
    runDetached(openNote(*m_container, m_notes.at(row).id, order, this));
}

void SearchModel::back()
{
    if (!m_container)
        return;
    // Opened from the rail, the search is the only page of its navigator: home is the way back.
    const std::shared_ptr<Router> router = m_container->read(routerProvider);
    if (router->canPop())
        router->pop();
    else
        router->go(QStringLiteral("/"));
}

} // namespace orvane
