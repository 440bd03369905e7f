// The note read providers over a real store: what they give before and without the store, that
// they only change on a refresh (through each of its three handles), and that the persisted sort
// re-sorts on its own.

#include "core/app/preferences_provider.h"
#include "core/app/sort_controllers.h"
#include "core/data/note_repository_provider.h"
#include "support/note_store_fixture.h"
#include "features/notes/providers/note_read_providers.h"
#include "features/notes/providers/notes_refresh.h"
#include "platform/prefs/in_memory_preferences.h"
#include "platform/state/gates.h"
#include "platform/state/qml_provider_scope.h"

#include <QCoreApplication>
#include <QQmlEngine>

using namespace Qt::StringLiterals;

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

namespace orvane::test {
namespace {

// Reads the note providers through a ProviderContainer over the fixture's real store. The tests
// follow one pattern: load a value so that the container holds it, change the store directly, and
// compare what a read gives before and after a refresh.
class ReadProviders : public NoteStoreTest
{
protected:
    void SetUp() override
    {
        NoteStoreTest::SetUp();
        // The fixture owns the repository; the container only borrows it.
        std::shared_ptr<NoteRepository> borrowed(&repo(), [](NoteRepository *) {});
        // New in-memory preferences for each test keep a sort chosen in one test from reaching the
        // next.
        m_container = std::make_shared<ProviderContainer>(std::vector<Override>{
            noteRepositoryProvider.overrideWithValue(borrowed),
            preferencesProvider.overrideWithValue(std::make_shared<InMemoryPreferences>())});
    }
    void TearDown() override
    {
        // The container is released first, while the repository it borrows still exists.
        m_container.reset();
        NoteStoreTest::TearDown();
    }

    // Blocks until the provider's future is done and returns its value; if the provider failed,
    // its exception is thrown here.
    template<typename P>
    auto load(const P &provider)
    {
        return syncWait(m_container->readFuture(provider));
    }

    std::shared_ptr<ProviderContainer> m_container;
};

using RepositoryGates = Gates<std::shared_ptr<NoteRepository>>;

TEST(ReadProvidersWithoutStore, AllNotesAndBlankSearchAnswerAtOnceTheRestWaitAndFailWithTheStore)
{
    // The repository provider gets its future from the gates, so the store stays "opening" until
    // the test settles gate 0.
    RepositoryGates gates;
    ProviderContainer container(
        {noteRepositoryProvider.overrideWith([&gates](Ref &) { return gates.next(); })});

    // The store is still opening.
    EXPECT_EQ(syncWait(container.readFuture(notebookNameProvider(allNotebooksId()))), QStringLiteral("All Notes"));
    // The query is a space, a tab and U+3000, the ideographic space. It counts as blank, so the
    // answer is an empty list without asking for the store.
    EXPECT_TRUE(syncWait(container.readFuture(searchProvider(QStringLiteral(" \t\u3000 ")))).isEmpty());
    // The listener keeps the count in use, so the loading state here and the error further down
    // belong to the same pending load.
    auto subscription = container.listen(allNotesCountProvider, [](const AsyncValue<qint64> &) {});
    QCoreApplication::processEvents();
    EXPECT_TRUE(container.read(allNotesCountProvider).isLoading());

    // Fails the one pending open. The reads that need the store must then end with its exception
    // instead of waiting forever.
    gates.fail(0, std::make_exception_ptr(std::runtime_error("no keyring")));
    EXPECT_THROW(syncWait(container.readFuture(notebookNameProvider(QStringLiteral("nb")))), std::runtime_error);
    EXPECT_THROW(syncWait(container.readFuture(searchProvider(QStringLiteral("plan")))), std::runtime_error);
    EXPECT_TRUE(container.read(allNotesCountProvider).hasError());
}

TEST_F(ReadProviders, NotebookNamesFallBackToNotebookButTrashKeepsTheName)
{
    const QString live = syncWait(repo().createNotebook(QStringLiteral("Work")));
    const QString trashed = syncWait(repo().createNotebook(QStringLiteral("Old")));
    // Trashing keeps the notebook's name readable, while deleting, as done to "Gone" below, leaves
    // the same result as an id that never existed.
    syncWait(repo().trashNotebook(trashed));
    const QString gone = syncWait(repo().createNotebook(QStringLiteral("Gone")));
    syncWait(repo().deleteNotebook(gone));

    EXPECT_EQ(load(notebookNameProvider(live)), QStringLiteral("Work"));
    EXPECT_EQ(load(notebookNameProvider(trashed)), QStringLiteral("Old"));
    EXPECT_EQ(load(notebookNameProvider(gone)), QStringLiteral("Notebook"));
    EXPECT_EQ(load(notebookNameProvider(QStringLiteral("no such id"))), QStringLiteral("Notebook"));
}

TEST_F(ReadProviders, ValuesChangeOnlyWithARefreshThroughAnyOfItsHandles)
{
    // A screen element of an engine that holds the container.
    QQmlEngine engine;
    // Ties the container to the engine; an object with a context of that engine can then be used
    // to find it.
    QmlProviderScope::attach(engine, m_container);
    QObject screen;
    QQmlEngine::setContextForObject(&screen, engine.rootContext());

    const QString book = syncWait(repo().createNotebook(QStringLiteral("Work")));
    // Each handle is a plain callback, so both go through the same steps. The third one, a
    // provider's Ref, has the next test to itself.
    const std::pair<const char *, std::function<void()>> handles[] = {
        {"container", [&] { refreshNotesContainer(*m_container); }},
        {"screen element", [&] { refreshNotesData(screen); }},
    };
    for (const auto &[name, refresh] : handles) {
        SCOPED_TRACE(name);
        const QString id = create(QStringLiteral("Plan"), {QStringLiteral("plans for the week")}, book);
        // Makes the new note visible in both rounds, whatever values the last round left behind.
        // The handle under test is used only after the deletion.
        refreshNotesContainer(*m_container);
        ASSERT_TRUE(load(noteProvider(id)).has_value());
        const qint64 count = load(allNotesCountProvider);
        const qsizetype found = load(searchProvider(QStringLiteral("plans"))).size();
        // Keeps the search in use, so the refresh also has to replace a value that somebody is
        // listening to.
        auto held = m_container->listen(searchProvider(QStringLiteral("plans")), [](const auto &) {});

        syncWait(repo().deleteNote(id));
        // Nothing observes the database.
        EXPECT_TRUE(load(noteProvider(id)).has_value());
        EXPECT_EQ(load(allNotesCountProvider), count);

        refresh();
        EXPECT_FALSE(load(noteProvider(id)).has_value());
        // Compared with the numbers taken before the deletion, so the check holds in the second
        // round as well.
        EXPECT_EQ(load(allNotesCountProvider), count - 1);
        EXPECT_EQ(load(searchProvider(QStringLiteral("plans"))).size(), found - 1);
        // The notebook held just this round's note, since the first round deleted its own.
        EXPECT_TRUE(load(notebookNotesProvider(book)).isEmpty());
    }

    // Outside any engine there is nothing to refresh.
    QObject stray;
    // The check is that the call returns: an object without a context leads to no engine and so to
    // no container.
    refreshNotesData(stray);
}

TEST_F(ReadProviders, RefreshFromAProviderReachesTheFamiliesToo)
{
    const QString book = syncWait(repo().createNotebook(QStringLiteral("Work")));
    const QString id = create(QStringLiteral("Plan"), {QStringLiteral("body")}, book);
    syncWait(repo().snapshotNote(id));
    // These two loads put the old values, one version and an empty trash, into the container.
    // Without them the reads at the end would be first reads and prove nothing about the refresh.
    ASSERT_EQ(load(noteVersionsProvider(id)).size(), 1);
    ASSERT_TRUE(load(trashProvider).isEmpty());

    syncWait(repo().clearNoteVersions(id));
    syncWait(repo().trashNote(id));
    // The refresh happens while this provider is being built, so the read below is what triggers
    // it.
    const Provider<int> refresher(QStringLiteral("refresher"), [](Ref &ref) {
        refreshNotesRef(ref);
        return 0;
    });
    m_container->read(refresher);

    EXPECT_TRUE(load(noteVersionsProvider(id)).isEmpty());
    EXPECT_EQ(load(trashProvider).size(), 1);
    EXPECT_TRUE(load(notebookNotesProvider(allNotebooksId())).isEmpty());
}

TEST_F(ReadProviders, AChangedNoteSortReordersTheListsWithoutARefresh)
{
    const QString book = syncWait(repo().createNotebook(QStringLiteral("Work")));
    // Created as b, c, a, so neither the order of creation nor its reverse (a, c, b) can pass for
    // a sort by title.
    for (const char *title : {"b", "c", "a"})
        create(QString::fromLatin1(title), {QStringLiteral("text")}, book);
    QStringList titles;
    auto watching = m_container->watch(notebookNotesProvider(book), [&](const AsyncValue<QList<Note>> &value) {
        // While it reloads, a value can still carry the previous list; only settled lists are
        // recorded.
        if (!value.hasValue() || value.isLoading())
            return;
        titles.clear();
        for (const Note &note : value.value())
            titles.append(note.title);
    });
    ASSERT_TRUE(waitUntil([&] { return titles.size() == 3; }));

    m_container->notifier(noteSortProvider).select(NoteSort::title);
    EXPECT_TRUE(waitUntil([&] { return titles == QStringList{u"a"_s, u"b"_s, u"c"_s}; }))
        << titles.join(u',').toStdString();
    // Choosing the sort that is already active turns its direction round, so a, b, c becomes c, b,
    // a.
    m_container->notifier(noteSortProvider).select(NoteSort::title);
    EXPECT_TRUE(waitUntil([&] { return titles == QStringList{u"c"_s, u"b"_s, u"a"_s}; }))
        << titles.join(u',').toStdString();
}

} // namespace
} // namespace orvane::test
