/*
 * Tests how a container caches provider values and when it computes them again. A read builds a
 * value and, unless it is auto-disposed, keeps it; inside a body watch() records a dependency and
 * read() does not. Invalidation or a new notifier state puts dependents out of date, and they
 * catch up at their next read or, if listened to, on the event loop. Counters and logs that
 * outlive the container show how often and in what order the bodies and callbacks ran.
 */
#include "platform/state/provider_container.h"

#include <QCoreApplication>
#include <QStringList>

#include <gtest/gtest.h>

#include <map>

using namespace orvane;
using namespace Qt::StringLiterals;

namespace {

// Lets the container bring listened values up to date and drop unused auto-dispose values.
void drainEvents()
{
    QCoreApplication::processEvents();
}

class Counter : public Notifier<int>
{
public:
    int build(Ref &) override { return 0; }
    void increment() { setState(state() + 1); }
};

} // namespace

TEST(StateFamily, InvalidatingRecomputesOneMemberOrEveryMemberWithItsOwnArgument)
{
    std::map<QString, int> builds;
    int generation = 1;
    const auto label = ProviderFamily<QString, QString>(u"label"_s, [&](Ref &, const QString &id) {
        ++builds[id];
        return u"%1#%2"_s.arg(id).arg(generation);
    });
    ProviderContainer container;
    EXPECT_EQ(container.read(label(u"a"_s)), u"a#1"_s);
    EXPECT_EQ(container.read(label(u"b"_s)), u"b#1"_s);
    EXPECT_EQ(container.read(label(u"a"_s)), u"a#1"_s);

    generation = 2;
    container.invalidate(label(u"a"_s));
    EXPECT_EQ(container.read(label(u"a"_s)), u"a#2"_s);
    EXPECT_EQ(container.read(label(u"b"_s)), u"b#1"_s);

    generation = 3;
    container.invalidate(label);
    EXPECT_EQ(container.read(label(u"a"_s)), u"a#3"_s);
    EXPECT_EQ(container.read(label(u"b"_s)), u"b#3"_s);
    // a was built in generations 1, 2 and 3, b only in 1 and 3; the repeated read of a in
    // generation 1 came from the cache.
    EXPECT_EQ(builds, (std::map<QString, int>{{u"a"_s, 3}, {u"b"_s, 2}}));
}

// One row of the override table. family and member say which overrides exist, addedLater hands
// them in through addOverride() instead of the constructor, and first and second are the values
// expected for arguments 1 and 2.
struct OverrideCase {
    const char *name;
    bool family;
    bool member;
    bool addedLater;
    QString first;
    QString second;
};

TEST(StateOverride, MemberOverrideWinsOverFamilyOverrideWhichWinsOverTheBody)
{
    const OverrideCase cases[] = {
        {"none", false, false, false, u"real 1"_s, u"real 2"_s},
        {"family", true, false, false, u"fake 1"_s, u"fake 2"_s},
        {"member", false, true, false, u"pinned"_s, u"real 2"_s},
        {"both", true, true, false, u"pinned"_s, u"fake 2"_s},
        {"both, added before the first read", true, true, true, u"pinned"_s, u"fake 2"_s},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<qint64> fakeCalls;
        const auto title = ProviderFamily<QString, qint64>(
            u"title"_s, [](Ref &, const qint64 &id) { return u"real %1"_s.arg(id); });
        std::vector<Override> overrides;
        if (c.family) {
            overrides.push_back(title.overrideWith([&](Ref &, const qint64 &id) {
                fakeCalls.push_back(id);
                return u"fake %1"_s.arg(id);
            }));
        }
        if (c.member)
            overrides.push_back(title(1).overrideWithValue(u"pinned"_s));

        ProviderContainer container(c.addedLater ? std::vector<Override>() : overrides);
        if (c.addedLater) {
            for (auto &entry : overrides)
                container.addOverride(entry);
        }
        EXPECT_EQ(container.read(title(1)), c.first);
        EXPECT_EQ(container.read(title(2)), c.second);

        // An overridden family is still computed per argument, and again on invalidation.
        container.invalidate(title);
        EXPECT_EQ(container.read(title(1)), c.first);
        EXPECT_EQ(container.read(title(2)), c.second);
        if (c.family) {
            // There are two rounds of reads with an invalidation between them. A pinned argument 1
            // never reaches the family's fake, which leaves 2, 2; without the pin both arguments
            // arrive twice.
            EXPECT_EQ(fakeCalls, (c.member ? std::vector<qint64>{2, 2} : std::vector<qint64>{1, 2, 1, 2}));
        }
    }
}

TEST(StateOverride, OverrideAfterTheFirstReadIsRefused)
{
    const auto name = Provider<QString>(u"name"_s, [](Ref &) { return u"real"_s; });
    const auto names = ProviderFamily<QString, QString>(u"names"_s, [](Ref &, const QString &id) { return id; });
    ProviderContainer container;
    container.read(name);
    container.read(names(u"x"_s));
    EXPECT_THROW(container.addOverride(name.overrideWithValue(u"fake"_s)), ProviderStateException);
    // One member read is enough to refuse an override of the whole family, even though other
    // arguments were never computed.
    EXPECT_THROW(container.addOverride(names.overrideWith([](Ref &, const QString &) { return u"fake"_s; })),
                 ProviderStateException);
    EXPECT_EQ(container.read(name), u"real"_s);
}

TEST(StateDependency, WatchChainRecomputesAndReadDoesNot)
{
    int doubledBuilds = 0;
    int labelBuilds = 0;
    int snapshotBuilds = 0;
    const auto counter = NotifierProvider<Counter>(u"counter"_s);
    const auto doubled = Provider<int>(u"doubled"_s, [&](Ref &ref) {
        ++doubledBuilds;
        return ref.watch(counter) * 2;
    });
    const auto label = Provider<QString>(u"label"_s, [&](Ref &ref) {
        ++labelBuilds;
        return QString::number(ref.watch(doubled));
    });
    const auto snapshot = Provider<int>(u"snapshot"_s, [&](Ref &ref) {
        ++snapshotBuilds;
        // Takes the value without following it, so snapshot stays 0 after the counter moves to 1.
        return ref.read(counter);
    });
    ProviderContainer container;
    EXPECT_EQ(container.read(label), u"0"_s);
    EXPECT_EQ(container.read(snapshot), 0);

    container.notifier(counter).increment();
    EXPECT_EQ(container.read(label), u"2"_s);
    EXPECT_EQ(container.read(snapshot), 0);

    container.invalidate(counter);
    EXPECT_EQ(container.read(label), u"0"_s);
    EXPECT_EQ(container.read(snapshot), 0);
    // One build each for the first read, the increment and the invalidation that brings the
    // counter back to 0.
    EXPECT_EQ(doubledBuilds, 3);
    EXPECT_EQ(labelBuilds, 3);
    EXPECT_EQ(snapshotBuilds, 1);
}

TEST(StateDependency, WatcherIsKeptWhenItsDependencyRecomputesToAnEqualValue)
{
    int gigabytes = 8;
    int modelBuilds = 0;
    int serviceBuilds = 0;
    const auto memory = Provider<int>(u"memory"_s, [&](Ref &) { return gigabytes; });
    const auto model = Provider<QString>(u"model"_s, [&](Ref &ref) {
        ++modelBuilds;
        ref.watch(memory);
        return u"e2b"_s;
    });
    const auto service = Provider<QString>(u"service"_s, [&](Ref &ref) {
        ++serviceBuilds;
        return ref.watch(model) + u" service"_s;
    });
    ProviderContainer container;
    EXPECT_EQ(container.read(service), u"e2b service"_s);
    gigabytes = 16;
    // model has to run again because 8 became 16, but it yields e2b as before, so the change stops
    // there and service keeps its value.
    container.invalidate(memory);
    EXPECT_EQ(container.read(service), u"e2b service"_s);
    EXPECT_EQ(modelBuilds, 2);
    EXPECT_EQ(serviceBuilds, 1);
}

TEST(StateDependency, ListenedValueIsRecomputedOnTheNextTurnOfTheEventLoop)
{
    const auto counter = NotifierProvider<Counter>(u"counter"_s);
    const auto doubled = Provider<int>(u"doubled"_s, [&](Ref &ref) { return ref.watch(counter) * 2; });
    ProviderContainer container;
    std::vector<int> seen;
    auto subscription = container.watch(doubled, [&](int value) { seen.push_back(value); });

    container.notifier(counter).increment();
    container.notifier(counter).increment();
    // Both increments fall in one turn of the loop, so the listener gets the final 2 * 2 = 4 and
    // not the 2 in between.
    EXPECT_EQ(seen, std::vector<int>({0}));
    drainEvents();
    EXPECT_EQ(seen, std::vector<int>({0, 4}));

    subscription.cancel();
    container.notifier(counter).increment();
    drainEvents();
    EXPECT_EQ(seen, std::vector<int>({0, 4}));
}

namespace {

struct Settings {
    int size = 1;
    bool gpu = false;
    bool operator==(const Settings &) const = default;
};

class SettingsController : public Notifier<Settings>
{
public:
    // Gives size 1 and gpu false on every build, so invalidation undoes whatever setState()
    // stored.
    Settings build(Ref &) override { return Settings(); }
};

} // namespace

TEST(StateDependency, SelectionRecomputesOnlyWhenTheSelectedPartChanges)
{
    int builds = 0;
    const auto settings = NotifierProvider<SettingsController>(u"settings"_s);
    const auto service = Provider<int>(u"service"_s, [&](Ref &ref) {
        ++builds;
        // Follows the size member alone; gpu may change without a rebuild.
        return ref.watch(settings, &Settings::size);
    });
    ProviderContainer container;
    auto &controller = container.notifier(settings);
    EXPECT_EQ(container.read(service), 1);

    controller.setState({1, true});
    EXPECT_EQ(container.read(service), 1);
    EXPECT_EQ(builds, 1);

    controller.setState({3, true});
    EXPECT_EQ(container.read(service), 3);
    EXPECT_EQ(builds, 2);

    // Invalidation rebuilds the settings; the service follows only if the size moved.
    container.invalidate(settings);
    // The size falls from 3 back to 1, so the service is built a third time; the next invalidation
    // goes from 1 to 1 and costs no build.
    EXPECT_EQ(container.read(service), 1);
    EXPECT_EQ(builds, 3);
    container.invalidate(settings);
    EXPECT_EQ(container.read(service), 1);
    EXPECT_EQ(builds, 3);
}

TEST(StateDependency, ProviderThatReadsItselfFailsInsteadOfRecursing)
{
    // The body refers to its own provider through this pointer, which must be set before the first
    // read because that is when the body runs.
    const Provider<int> *self = nullptr;
    const auto loop = Provider<int>(u"loop"_s, [&](Ref &ref) { return ref.watch(*self) + 1; });
    self = &loop;
    ProviderContainer container;
    EXPECT_THROW(container.read(loop), ProviderCycleException);
}

TEST(StateDispose, CallbacksRunOnInvalidationBeforeTheRecompute)
{
    QStringList log;
    int opened = 0;
    const auto resource = Provider<int>(u"resource"_s, [&](Ref &ref) {
        const int id = ++opened;
        log << u"open %1"_s.arg(id);
        // id is copied so that the callback names the build that registered it, even after opened
        // has moved on; log is a reference and must outlive the container.
        ref.onDispose([&log, id] { log << u"close %1"_s.arg(id); });
        return id;
    });
    const auto user = Provider<int>(u"user"_s, [&](Ref &ref) {
        const int id = ref.watch(resource);
        ref.onDispose([&log, id] { log << u"user of %1 gone"_s.arg(id); });
        return id;
    });
    ProviderContainer container;
    EXPECT_EQ(container.read(user), 1);
    container.invalidate(resource);
    // Invalidation closes the old resource right away, but opening the new one waits for a read.
    EXPECT_EQ(log, QStringList({u"open 1"_s, u"close 1"_s}));
    EXPECT_EQ(container.read(user), 2);
    // Whether user is out of date is known only once resource has its new value: 2 differs from 1,
    // so user's own callback comes after open 2.
    EXPECT_EQ(log, QStringList({u"open 1"_s, u"close 1"_s, u"open 2"_s, u"user of 1 gone"_s}));
}

TEST(StateDispose, ContainerDestructionRunsCallbacksLatestFirst)
{
    QStringList log;
    {
        const auto database = Provider<int>(u"database"_s, [&](Ref &ref) {
            ref.onDispose([&log] { log << u"database: close"_s; });
            ref.onDispose([&log] { log << u"database: flush"_s; });
            return 1;
        });
        const auto repository = Provider<int>(u"repository"_s, [&](Ref &ref) {
            // Registered before the database is watched, yet it runs ahead of the database's
            // callbacks, so what the repository uses is still open at that point.
            ref.onDispose([&log] { log << u"repository"_s; });
            return ref.watch(database);
        });
        const auto player = Provider<int>(u"player"_s, [&](Ref &ref) {
            ref.onDispose([&log] { log << u"player"_s; });
            return 2;
        });
        ProviderContainer container;
        container.read(repository);
        container.read(player);
    }
    // Within database the callbacks also run in reverse, flush before close, so the step
    // registered first is undone last.
    EXPECT_EQ(log, QStringList({u"player"_s, u"repository"_s, u"database: flush"_s, u"database: close"_s}));
}

TEST(StateAutoDispose, ValueIsDroppedOnceNothingWatchesOrListens)
{
    std::map<QString, int> builds;
    std::map<QString, int> disposed;
    const auto search = ProviderFamily<QString, QString>(
        u"search"_s,
        [&](Ref &ref, const QString &query) {
            ++builds[query];
            // query is copied because the reference it came from need not outlive the build.
            ref.onDispose([&disposed, query] { ++disposed[query]; });
            return query.trimmed();
        },
        Disposal::AutoDispose);
    // pinned stays in the container without a listener, and its watch is what keeps the search for
    // kept alive.
    const auto pinned = Provider<QString>(u"pinned"_s, [&](Ref &ref) { return ref.watch(search(u"kept"_s)); });
    ProviderContainer container;
    auto subscription = container.listen(search(u"a"_s), [](const QString &) {});
    container.read(pinned);
    drainEvents();
    EXPECT_TRUE(disposed.empty());

    subscription.cancel();
    drainEvents();
    EXPECT_EQ(disposed, (std::map<QString, int>{{u"a"_s, 1}}));

    // A read alone computes the value again but does not keep it.
    container.read(search(u"a"_s));
    drainEvents();
    // a was built for the listener and again for the lone read, hence two builds and two
    // disposals; kept was built once and never dropped.
    EXPECT_EQ(builds, (std::map<QString, int>{{u"a"_s, 2}, {u"kept"_s, 1}}));
    EXPECT_EQ(disposed, (std::map<QString, int>{{u"a"_s, 2}}));
}
