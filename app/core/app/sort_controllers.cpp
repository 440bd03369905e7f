/*
 * Keeps a sort field and its direction in step with two preference keys. Building publishes the
 * default and starts a read, which later publishes the stored pair or, after an early choice,
 * writes that choice instead. Read and controller share a link: the destructor clears its owner,
 * and the read leaves the opened store in it, so that later choices can be written at once.
 */
#include "core/app/sort_controllers.h"

#include "core/app/preferences_provider.h"
#include "platform/prefs/preferences.h"

using namespace Qt::Literals::StringLiterals;

namespace orvane {

bool defaultAscending(NoteSort sort)
{
    return sort == NoteSort::title || sort == NoteSort::manual;
}

SortController::SortController(QString sortKey, QString ascendingKey, NoteSort defaultSort)
    : m_sortKey(std::move(sortKey))
    , m_ascendingKey(std::move(ascendingKey))
    , m_defaultSort(defaultSort)
    , m_link(std::make_shared<Link>())
{
    m_link->owner = this;
}

SortController::~SortController()
{
    m_link->owner = nullptr;
}

SortState SortController::defaultState() const
{
    return SortState{m_defaultSort, defaultAscending(m_defaultSort)};
}

SortState SortController::build(Ref &ref)
{
    // The read may finish after this controller is gone; the link tells it.
    m_reading = readStored(m_link, ref.readFuture(preferencesProvider));
    return defaultState();
}

// The link comes by value, so the coroutine's own reference keeps it valid after the controller is
// destroyed.
QCoro::Task<void> SortController::readStored(std::shared_ptr<Link> link,
                                             QCoro::Task<std::shared_ptr<Preferences>> opening)
{
    std::shared_ptr<Preferences> store;
    try {
        store = co_await opening;
    } catch (...) {
        co_return;
    }
    if (!store)
        co_return;
    link->store = store;
    SortController *owner = link->owner;
    if (!owner || !owner->mounted())
        co_return;
    if (owner->m_chosen) {
        // A choice made while the store was opening could not be written yet.
        owner->write(*store);
        co_return;
    }
    try {
        owner->setState(owner->storedState(*store));
    } catch (...) {
        // The default stays.
    }
}

SortState SortController::storedState(const Preferences &preferences) const
{
    // An unknown name falls back to the default field. A missing direction follows the field just
    // found, not the controller's default: a stored title sort without a direction comes out
    // ascending.
    NoteSort sort = m_defaultSort;
    if (const auto name = preferences.getString(m_sortKey))
        sort = enumByName<NoteSort>(*name).value_or(m_defaultSort);
    const bool ascending = preferences.getBool(m_ascendingKey).value_or(defaultAscending(sort));
    return SortState{sort, ascending};
}

void SortController::select(NoteSort sort)
{
    const SortState current = state();
    // From dateCreated descending, picking dateCreated gives ascending; picking title next gives
    // title ascending, whatever direction was in force.
    const bool ascending = sort == current.sort ? !current.ascending : defaultAscending(sort);
    save(SortState{sort, ascending});
}

void SortController::set()
{
    save(SortState{NoteSort::manual, true});
}

void SortController::save(SortState next)
{
    // Records the choice even when no store is open yet; readStored() then sees the flag and
    // writes the choice.
    m_chosen = true;
    setState(next);
    if (m_link->store)
        write(*m_link->store);
}

void SortController::write(Preferences &preferences) const
{
    const SortState current = state();
    try {
        preferences.setString(m_sortKey, enumName(current.sort));
        preferences.setBool(m_ascendingKey, current.ascending);
    } catch (...) {
        // The published sort holds for this run.
    }
}

NoteSortController::NoteSortController()
    : SortController(u"notes_sort"_s, u"notes_sort_asc"_s, NoteSort::dateCreated)
{
}

NotebookSortController::NotebookSortController()
    : SortController(u"notebooks_sort"_s, u"notebooks_sort_asc"_s, NoteSort::manual)
{
}

} // namespace orvane
