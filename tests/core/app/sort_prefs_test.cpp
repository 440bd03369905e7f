/*
 * Covers the stored sort order of the note and notebook lists and the manual reordering of the
 * note list. Sort controllers begin with a default, take over stored values when the preference
 * store opens, and write each choice back as a field name and a direction under keys of their own.
 * Most sort tests go through a fixture that holds the container and its in-memory store; a gated
 * and a failing store test choices made without the stored values. The last test needs no store of
 * its own, as it only follows one edit from begin() to end().
 */
#include "core/app/manual_edit_controller.h"
#include "core/app/preferences_provider.h"
#include "core/app/sort_controllers.h"
#include "platform/async/completion.h"
#include "platform/prefs/in_memory_preferences.h"
#include "support/sync_wait.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

using namespace orvane;
using namespace orvane::test;
using namespace Qt::Literals::StringLiterals;

namespace {

// Joins a store with the signal that opens it. `preferences` starts out null and has to be set
// before `open` is completed, since that pointer is what the waiting provider receives.
struct GatedStore {
    std::shared_ptr<Completion> open = std::make_shared<Completion>();
    std::shared_ptr<InMemoryPreferences> preferences;
};

QCoro::Task<std::shared_ptr<Preferences>> openWhenReleased(std::shared_ptr<GatedStore> gate)
{
    auto waiting = Completion::wait(gate->open);
    co_await waiting;
    co_return std::shared_ptr<Preferences>(gate->preferences);
}

QCoro::Task<std::shared_ptr<Preferences>> failToOpen(Ref &)
{
    throw std::runtime_error("no support folder");
    // Only there to make this a coroutine; the exception is then delivered through the task.
    co_return std::shared_ptr<Preferences>();
}

class SortPrefs : public ::testing::Test
{
protected:
    /// A container whose preference store opens at once with `stored`.
    ProviderContainer &withStored(const QVariantMap &stored)
    {
        // Replaces store and container together, so references obtained from an earlier container
        // must not be used after this call.
        m_preferences = std::make_shared<InMemoryPreferences>(stored);
        m_container = std::make_unique<ProviderContainer>(std::vector<Override>{
            preferencesProvider.overrideWithValue(std::shared_ptr<Preferences>(m_preferences))});
        return *m_container;
    }
    /// Reads a sort once the store's first read has been applied.
    template<typename P>
    SortState settled(const P &provider)
    {
        // The first read builds the provider and starts its load, the event loop applies the
        // result, and the second read returns it. withStored() must have run before, as there is
        // no container otherwise.
        m_container->read(provider);
        QCoreApplication::processEvents();
        return m_container->read(provider);
    }

    std::shared_ptr<InMemoryPreferences> m_preferences;
    std::unique_ptr<ProviderContainer> m_container;
};

TEST_F(SortPrefs, DefaultsWithoutStoredPreferences)
{
    withStored({});
    EXPECT_EQ(settled(noteSortProvider), (SortState{NoteSort::dateCreated, false}));
    EXPECT_EQ(settled(notebookSortProvider), (SortState{NoteSort::manual, true}));
    // Loading the defaults must not write them: the store stays empty until the user chooses
    // something.
    EXPECT_TRUE(m_preferences->values().isEmpty());
}

TEST_F(SortPrefs, ReadsTheStoredSort)
{
    struct Row {
        QVariantMap stored;
        SortState notes;
    };
    // Field and direction are read separately. Without a stored direction the field decides: title
    // ascends, both dates descend. An unknown name or a number falls back to dateCreated, while a
    // stored direction still applies, so "popularity" with true gives dateCreated ascending.
    const Row rows[] = {
        {{{u"notes_sort"_s, u"title"_s}}, {NoteSort::title, true}},
        {{{u"notes_sort"_s, u"title"_s}, {u"notes_sort_asc"_s, false}}, {NoteSort::title, false}},
        {{{u"notes_sort"_s, u"dateModified"_s}}, {NoteSort::dateModified, false}},
        {{{u"notes_sort"_s, u"popularity"_s}}, {NoteSort::dateCreated, false}},
        {{{u"notes_sort"_s, u"popularity"_s}, {u"notes_sort_asc"_s, true}}, {NoteSort::dateCreated, true}},
        {{{u"notes_sort"_s, 7}}, {NoteSort::dateCreated, false}},
        {{{u"notes_sort_asc"_s, true}}, {NoteSort::dateCreated, true}},
    };
    int index = 0;
    for (const Row &row : rows) {
        SCOPED_TRACE(index++);
        withStored(row.stored);
        EXPECT_EQ(settled(noteSortProvider), row.notes);
    }

    // The two lists use different keys, so one store can give each its own sort.
    withStored({{u"notebooks_sort"_s, u"dateCreated"_s}, {u"notes_sort"_s, u"manual"_s}});
    EXPECT_EQ(settled(notebookSortProvider), (SortState{NoteSort::dateCreated, false}));
    EXPECT_EQ(settled(noteSortProvider), (SortState{NoteSort::manual, true}));
}

TEST_F(SortPrefs, SelectingTurnsTheDirectionOrStartsTheFieldsDefault)
{
    auto &container = withStored({});
    settled(noteSortProvider);
    auto &sort = container.notifier(noteSortProvider);

    struct Step {
        NoteSort select;
        SortState expected;
    };
    // Selecting the current field flips its direction; selecting another starts with that field's
    // default. From dateCreated descending, the first step therefore ascends and the second
    // descends again, while title begins ascending and dateModified descending. Manual can be
    // flipped in the same way.
    const Step steps[] = {
        {NoteSort::dateCreated, {NoteSort::dateCreated, true}},
        {NoteSort::dateCreated, {NoteSort::dateCreated, false}},
        {NoteSort::title, {NoteSort::title, true}},
        {NoteSort::dateModified, {NoteSort::dateModified, false}},
        {NoteSort::manual, {NoteSort::manual, true}},
        {NoteSort::manual, {NoteSort::manual, false}},
    };
    for (const Step &step : steps) {
        sort.select(step.select);
        // No event loop runs in between: with the store already open, both the state and the two
        // keys are up to date when select() returns.
        EXPECT_EQ(container.read(noteSortProvider), step.expected);
        EXPECT_EQ(m_preferences->values().value(u"notes_sort"_s), enumName(step.expected.sort));
        EXPECT_EQ(m_preferences->values().value(u"notes_sort_asc"_s), step.expected.ascending);
    }

    sort.select(NoteSort::title);
    // set() without arguments gives manual, ascending, and does not toggle. The notebook list is
    // already in that state, yet its keys are still written, as the last two checks show.
    container.notifier(notebookSortProvider).set();
    sort.set();
    EXPECT_EQ(container.read(noteSortProvider), (SortState{NoteSort::manual, true}));
    EXPECT_EQ(container.read(notebookSortProvider), (SortState{NoteSort::manual, true}));
    EXPECT_EQ(m_preferences->values().value(u"notes_sort"_s), u"manual"_s);
    EXPECT_EQ(m_preferences->values().value(u"notes_sort_asc"_s), true);
    EXPECT_EQ(m_preferences->values().value(u"notebooks_sort"_s), u"manual"_s);
    EXPECT_EQ(m_preferences->values().value(u"notebooks_sort_asc"_s), true);
}

TEST_F(SortPrefs, AChoiceBeforeTheFirstReadSurvivesItAndIsStored)
{
    auto gate = std::make_shared<GatedStore>();
    // The stored sort differs from both the default and the coming choice, so each of the three
    // would be recognised in the checks.
    gate->preferences = std::make_shared<InMemoryPreferences>(
        QVariantMap{{u"notes_sort"_s, u"dateModified"_s}, {u"notes_sort_asc"_s, true}});
    ProviderContainer container(
        {preferencesProvider.overrideWith([gate](Ref &) { return openWhenReleased(gate); })});

    EXPECT_EQ(container.read(noteSortProvider), (SortState{NoteSort::dateCreated, false}));
    container.notifier(noteSortProvider).select(NoteSort::title);
    EXPECT_EQ(container.read(noteSortProvider), (SortState{NoteSort::title, true}));

    auto open = gate->open;
    open->complete();
    // Lets the delayed read finish. It must leave the earlier choice alone, and that choice
    // replaces the old values in the store.
    QCoreApplication::processEvents();
    EXPECT_EQ(container.read(noteSortProvider), (SortState{NoteSort::title, true}));
    EXPECT_EQ(gate->preferences->values().value(u"notes_sort"_s), u"title"_s);
    EXPECT_EQ(gate->preferences->values().value(u"notes_sort_asc"_s), true);
}

TEST_F(SortPrefs, AStoreThatFailsToOpenKeepsTheDefaultAndChoicesForTheRun)
{
    ProviderContainer container({preferencesProvider.overrideWith(&failToOpen)});
    EXPECT_EQ(container.read(notebookSortProvider), (SortState{NoteSort::manual, true}));
    // Lets the failed opening be dealt with before the choice is made, so the choice meets a store
    // that is known to be unusable.
    QCoreApplication::processEvents();
    container.notifier(notebookSortProvider).select(NoteSort::title);
    EXPECT_EQ(container.read(notebookSortProvider), (SortState{NoteSort::title, true}));
}

TEST(SortPrefsManualEdit, ReordersOnlyWhileActive)
{
    ProviderContainer container;
    auto &edit = container.notifier(noteManualEditProvider);
    const QStringList ids{u"a"_s, u"b"_s, u"c"_s, u"d"_s};
    EXPECT_EQ(container.read(noteManualEditProvider), ManualEditState());

    // Idle: nothing happens.
    edit.reorder(0, 2);
    edit.reseed(ids);
    EXPECT_EQ(container.read(noteManualEditProvider), ManualEditState());

    edit.begin(ids, u"notebook-1/folder-2"_s);
    struct Move {
        int from;
        int to;
        QStringList expected;
    };
    // `to` is the index after removal: taking "a" out of a, b, c, d leaves b, c, d, and inserting
    // it at 2 gives b, c, a, d. Moves build on each other, so the second starts from that order.
    // Equal indexes change nothing, and with four ids both must lie between 0 and 3.
    const Move moves[] = {
        {0, 2, {u"b"_s, u"c"_s, u"a"_s, u"d"_s}},
        {3, 0, {u"d"_s, u"b"_s, u"c"_s, u"a"_s}},
        {1, 1, {u"d"_s, u"b"_s, u"c"_s, u"a"_s}},
        {0, 4, {u"d"_s, u"b"_s, u"c"_s, u"a"_s}}, // out of range: ignored
        {-1, 0, {u"d"_s, u"b"_s, u"c"_s, u"a"_s}},
    };
    for (const Move &move : moves) {
        edit.reorder(move.from, move.to);
        const ManualEditState state = container.read(noteManualEditProvider);
        EXPECT_EQ(state.ids, move.expected) << move.from << "->" << move.to;
        EXPECT_TRUE(state.active);
        EXPECT_EQ(state.scope, u"notebook-1/folder-2"_s);
    }

    // During an edit, reseed() replaces the whole list, here with fewer ids, but keeps the edit
    // active and its scope unchanged.
    edit.reseed({u"c"_s, u"a"_s});
    EXPECT_EQ(container.read(noteManualEditProvider),
              (ManualEditState{true, {u"c"_s, u"a"_s}, u"notebook-1/folder-2"_s}));
    // The notebook list's edit is a separate one.
    EXPECT_EQ(container.read(notebookManualEditProvider), ManualEditState());

    // Ending drops the ids and the scope as well as the active flag, which returns the state to
    // its default.
    edit.end();
    EXPECT_EQ(container.read(noteManualEditProvider), ManualEditState());
}

} // namespace
