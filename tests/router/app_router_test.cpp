// The route table, the navigation history over it and the page transition's curves.

#include "features/shell/new_note_target.h"
#include "router/app_router.h"
#include "router/app_routes.h"
#include "router/page_stack.h"
#include "router/page_transition.h"
#include "support/sync_wait.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace orvane;
using namespace orvane::test;
using namespace Qt::Literals::StringLiterals;

namespace {

// An invalid QVariant. An argument set to it is present in the map without a value, which is not
// equal to a missing key or to an empty QString.
const QVariant none;

// One row of the table: a location with its payload, and the page it must resolve to.
struct RouteCase {
    QString location;
    QVariant extra;
    QString view;
    RouteLevel level;
    QVariantMap arguments;
};

// The full argument map of a capture page opened without a payload. Tests start from it and
// overwrite what their payload changes, so an argument added to the route has to be added here
// too.
QVariantMap captureArguments(bool reopen)
{
    return {{u"notebookId"_s, none},   {u"folderId"_s, none},        {u"sourcePath"_s, none},
            {u"importNoteId"_s, none}, {u"regenerateNoteId"_s, none}, {u"style"_s, none},
            {u"forceLocal"_s, false},  {u"isVideo"_s, false},         {u"summaryOnly"_s, false},
            {u"recordHistory"_s, true}, {u"reopen"_s, reopen},        {u"inPane"_s, false}};
}

TEST(AppRouterTable, EveryLocationBuildsItsViewWithItsArguments)
{
    const QVariantMap notInPane{{u"inPane"_s, false}};
    const QVariantMap notEmbedded{{u"embedded"_s, false}};
    // Path parts are percent-decoded, so a%20b becomes "a b", and query keys that a route does not
    // use are ignored. Flags take one exact spelling: reopen needs "1" and create needs "true",
    // and the other spelling counts as false. An unknown recovery-key flow falls back to signup,
    // and a missing key text is an empty string, not `none`. The settings and trash views each
    // appear twice, once inside the shell and once as a root page.
    const QList<RouteCase> cases{
        {u"/"_s, {}, u"LibraryScreen"_s, RouteLevel::shell, {}},
        {u"/notebook/all"_s, {}, u"NotebookScreen"_s, RouteLevel::shell,
         {{u"notebookId"_s, u"all"_s}, {u"folderId"_s, none}}},
        {u"/notebook/x/folder/y"_s, {}, u"NotebookScreen"_s, RouteLevel::shell,
         {{u"notebookId"_s, u"x"_s}, {u"folderId"_s, u"y"_s}}},
        {u"/search"_s, {}, u"SearchScreen"_s, RouteLevel::shell, {}},
        {u"/search?q=ignored"_s, {}, u"SearchScreen"_s, RouteLevel::shell, {}},
        {u"/trash"_s, {}, u"TrashScreen"_s, RouteLevel::shell, notEmbedded},
        {u"/settings"_s, {}, u"SettingsScreen"_s, RouteLevel::shell, {}},
        {u"/note/n1"_s, {}, u"NoteViewScreen"_s, RouteLevel::root, {{u"noteId"_s, u"n1"_s}}},
        {u"/note/a%20b"_s, {}, u"NoteViewScreen"_s, RouteLevel::root, {{u"noteId"_s, u"a b"_s}}},
        {u"/note/n1/edit"_s, {}, u"NoteEditScreen"_s, RouteLevel::root,
         {{u"noteId"_s, u"n1"_s}, {u"notebookId"_s, none}, {u"folderId"_s, none}}},
        {u"/note/n1/versions"_s, {}, u"VersionHistoryScreen"_s, RouteLevel::root,
         {{u"noteId"_s, u"n1"_s}, {u"embedded"_s, false}}},
        {u"/compose"_s, {}, u"NoteEditScreen"_s, RouteLevel::root,
         {{u"noteId"_s, none}, {u"notebookId"_s, none}, {u"folderId"_s, none}}},
        // Without a payload: a plain new recording into no particular notebook, with history.
        {u"/capture"_s, {}, u"CaptureScreen"_s, RouteLevel::root, captureArguments(false)},
        {u"/capture?reopen=1"_s, {}, u"CaptureScreen"_s, RouteLevel::root, captureArguments(true)},
        {u"/capture?reopen=true"_s, {}, u"CaptureScreen"_s, RouteLevel::root, captureArguments(false)},
        {u"/settings/hub"_s, {}, u"SettingsScreen"_s, RouteLevel::root, {}},
        {u"/settings/general"_s, {}, u"SettingsGeneralScreen"_s, RouteLevel::root, notInPane},
        {u"/settings/account"_s, {}, u"SettingsAccountScreen"_s, RouteLevel::root, notInPane},
        {u"/settings/ai"_s, {}, u"SettingsAiScreen"_s, RouteLevel::root, notInPane},
        {u"/settings/capture"_s, {}, u"SettingsCaptureScreen"_s, RouteLevel::root, notInPane},
        {u"/settings/prompts"_s, {}, u"PromptSettingsScreen"_s, RouteLevel::root, notInPane},
        {u"/settings/feedback"_s, {}, u"FeedbackScreen"_s, RouteLevel::root, notInPane},
        {u"/settings/about"_s, {}, u"SettingsAboutScreen"_s, RouteLevel::root, notInPane},
        {u"/settings/trash"_s, {}, u"TrashScreen"_s, RouteLevel::root, notEmbedded},
        {u"/account?create=true"_s, {}, u"SignInScreen"_s, RouteLevel::root, {{u"createMode"_s, true}}},
        {u"/account?create=1"_s, {}, u"SignInScreen"_s, RouteLevel::root, {{u"createMode"_s, false}}},
        {u"/account"_s, {}, u"SignInScreen"_s, RouteLevel::root, {{u"createMode"_s, false}}},
        {u"/account/recovery-key"_s, {}, u"RecoveryKeyScreen"_s, RouteLevel::root,
         {{u"keyText"_s, QString()}, {u"flow"_s, u"signup"_s}}},
        {u"/account/recovery-key?flow=regenerate"_s, u"ABCD-EFGH"_s, u"RecoveryKeyScreen"_s, RouteLevel::root,
         {{u"keyText"_s, u"ABCD-EFGH"_s}, {u"flow"_s, u"regenerate"_s}}},
        {u"/account/recovery-key?flow=reset"_s, {}, u"RecoveryKeyScreen"_s, RouteLevel::root,
         {{u"keyText"_s, QString()}, {u"flow"_s, u"reset"_s}}},
        {u"/account/recovery-key?flow=nonsense"_s, u"K"_s, u"RecoveryKeyScreen"_s, RouteLevel::root,
         {{u"keyText"_s, u"K"_s}, {u"flow"_s, u"signup"_s}}},
        {u"/account/recover"_s, {}, u"RecoverScreen"_s, RouteLevel::root, {}},
        {u"/account/reset"_s, {}, u"ResetAccountScreen"_s, RouteLevel::root, {}},
        {u"/account/change-password"_s, {}, u"ChangePasswordScreen"_s, RouteLevel::root, notInPane},
        {u"/account/delete"_s, {}, u"DeleteAccountScreen"_s, RouteLevel::root, {}},
    };
    for (const RouteCase &c : cases) {
        SCOPED_TRACE(c.location.toStdString());
        const auto page = matchLocation(c.location, c.extra);
        // An assertion, because the checks below dereference the result; it ends the whole test at
        // the first location that has no match.
        ASSERT_TRUE(page.has_value());
        EXPECT_EQ(page->view, c.view);
        EXPECT_EQ(page->level, c.level);
        EXPECT_EQ(page->arguments, c.arguments);
        // The page keeps the location as it was given, with its query and percent-encoding.
        EXPECT_EQ(page->location, c.location);
    }
}

TEST(AppRouterTable, NewNoteTargetsReachTheCaptureAndTheNewNotesEditor)
{
    const NewNoteTarget import{.notebookId = u"b1"_s,
                               .folderId = u"f1"_s,
                               .sourcePath = u"/home/a/talk.mp4"_s,
                               .importNoteId = u"n0"_s,
                               .forceLocal = true,
                               .isVideo = true};
    // Only the fields set in the payload differ from the defaults; style and regenerateNoteId stay
    // without a value.
    QVariantMap expected = captureArguments(false);
    expected[u"notebookId"_s] = u"b1"_s;
    expected[u"folderId"_s] = u"f1"_s;
    expected[u"sourcePath"_s] = u"/home/a/talk.mp4"_s;
    expected[u"importNoteId"_s] = u"n0"_s;
    expected[u"forceLocal"_s] = true;
    expected[u"isVideo"_s] = true;
    EXPECT_EQ(matchLocation(u"/capture"_s, QVariant::fromValue(import))->arguments, expected);

    const NewNoteTarget regenerate{
        .regenerateNoteId = u"n1"_s, .style = NoteStyle::prose, .summaryOnly = true, .recordHistory = false};
    // The reopen flag comes from the query and the other arguments from the payload, so the two
    // must combine.
    expected = captureArguments(true);
    expected[u"regenerateNoteId"_s] = u"n1"_s;
    // The style arrives as its text name, not as the enum value.
    expected[u"style"_s] = u"prose"_s;
    expected[u"summaryOnly"_s] = true;
    expected[u"recordHistory"_s] = false;
    EXPECT_EQ(matchLocation(u"/capture?reopen=1"_s, QVariant::fromValue(regenerate))->arguments, expected);

    // A payload of another kind counts as none.
    EXPECT_EQ(matchLocation(u"/capture"_s, u"b1"_s)->arguments, captureArguments(false));

    // The editor takes just the notebook and folder from the payload. The note id stays without a
    // value, which tells a new note from an edit.
    EXPECT_EQ(matchLocation(u"/compose"_s, QVariant::fromValue(NewNoteTarget{.notebookId = u"b1"_s}))->arguments,
              (QVariantMap{{u"noteId"_s, none}, {u"notebookId"_s, u"b1"_s}, {u"folderId"_s, none}}));
}

TEST(AppRouterTable, LocationsOutsideTheTableMatchNothing)
{
    // Matching is exact: case counts, a trailing slash or an empty path part is refused, and so is
    // a fragment. In URL syntax a leading double slash introduces a host, so the second-to-last
    // group must not be taken for its path, /search.
    for (const QString &location : {u"/nope"_s, u"/notebook/"_s, u"/notebook"_s, u"/notebook//folder/y"_s,
                                   u"/note/n1/"_s, u"note/n1"_s, u""_s, u"https://example.com/"_s,
                                   u"//example.com/search"_s, u"/search#top"_s, u"/Search"_s}) {
        EXPECT_FALSE(matchLocation(location).has_value()) << location.toStdString();
    }
}

// Collects the router's log lines.
class RouterLog
{
public:
    // The lines are static and outlive the object, so they are cleared here; otherwise a test
    // would see those of an earlier one. The previous handler is kept to be put back.
    RouterLog() { s_lines.clear(), m_previous = qInstallMessageHandler(&RouterLog::handle); }
    // Restores the handler, so that later tests log as before. Nested instances would have to end
    // in reverse order.
    ~RouterLog() { qInstallMessageHandler(m_previous); }
    static QStringList lines() { return s_lines; }

private:
    // Static because Qt takes a plain function pointer. Messages of other categories are dropped
    // while this handler is installed, not passed on to the previous one.
    static void handle(QtMsgType, const QMessageLogContext &context, const QString &message)
    {
        if (QLatin1String(context.category) == QLatin1String("orvane.router"))
            s_lines << message;
    }
    static inline QStringList s_lines;
    QtMessageHandler m_previous;
};

// Where the history stands: each entry as its locations, the shell in brackets.
QStringList history(const AppRouter &router)
{
    QStringList out;
    for (const RouterEntry &entry : router.entries()) {
        // A shell entry holds a stack of pages of its own, while a root entry is a single page. A
        // shell with / and /search therefore reads "[/ /search]" as one item of the list.
        if (!entry.isShell) {
            out << entry.page.location;
            continue;
        }
        QStringList pages;
        for (const RoutePage &page : entry.shellPages)
            pages << page.location;
        out << u"["_s + pages.join(u' ') + u"]"_s;
    }
    return out;
}

TEST(AppRouterHistory, UnknownLocationsAreIgnoredAndLoggedWithoutTheirPayload)
{
    AppRouter router;
    // The spy is attached after construction, so it counts only what the calls below cause.
    QSignalSpy changed(&router, &AppRouter::changed);
    RouterLog log;
    router.go(u"/nope"_s, u"secret-payload"_s);
    router.push(u"/notebook/"_s, u"secret-payload"_s);
    router.replace(u"/nope"_s);
    EXPECT_EQ(history(router), QStringList{u"[/]"_s});
    EXPECT_EQ(changed.count(), 0);
    // One line for each of go, push and replace. This is an assertion because the next checks
    // index into the list.
    ASSERT_EQ(log.lines().size(), 3);
    EXPECT_TRUE(log.lines().at(0).contains(u"/nope"_s));
    EXPECT_TRUE(log.lines().at(1).contains(u"/notebook/"_s));
    // The payload may hold private text such as a recovery key, so a log line may name the
    // location but not the payload.
    for (const QString &line : log.lines())
        EXPECT_FALSE(line.contains(u"secret"_s)) << line.toStdString();
}

TEST(AppRouterHistory, RootPagesStackOverTheShellAndGoKeepsTheShell)
{
    AppRouter router;
    EXPECT_EQ(router.location(), u"/"_s);
    EXPECT_FALSE(router.canPop());
    // The key identifies the shell entry across changes; the check after go uses it to tell a kept
    // shell from a new one that looks the same.
    const QString shellKey = router.entries().first().key;

    router.push(u"/note/n1"_s);
    router.push(u"/note/n1/edit"_s);
    EXPECT_EQ(history(router), (QStringList{u"[/]"_s, u"/note/n1"_s, u"/note/n1/edit"_s}));
    EXPECT_TRUE(router.canPop());

    // Ctrl+F while a note page is open: the search replaces it, in the same shell.
    router.go(u"/search"_s);
    EXPECT_EQ(history(router), QStringList{u"[/search]"_s});
    EXPECT_EQ(router.entries().first().key, shellKey);
    EXPECT_EQ(router.location(), u"/search"_s);

    // A root location alone: no shell below it.
    router.go(u"/note/n2"_s);
    EXPECT_EQ(history(router), QStringList{u"/note/n2"_s});
    // A single root page has nothing below it, so it cannot be popped, and pop then leaves the
    // history as it is.
    EXPECT_FALSE(router.canPop());
    router.pop();
    EXPECT_EQ(history(router), QStringList{u"/note/n2"_s}) << "the only page stays";
}

TEST(AppRouterHistory, ShellPagesStackInsideTheShellAndReplaceSwapsTheCurrentPage)
{
    AppRouter router;
    // With the shell on top, a shell location joins the shell's own pages and adds no new entry.
    router.push(u"/notebook/b1"_s);
    EXPECT_EQ(history(router), QStringList{u"[/ /notebook/b1]"_s});
    router.replace(u"/notebook/b1/folder/f1"_s);
    EXPECT_EQ(history(router), QStringList{u"[/ /notebook/b1/folder/f1]"_s});
    router.push(u"/note/n1"_s);
    // The root page is on top now, so only it is swapped; the shell below keeps its pages.
    router.replace(u"/note/n1/edit"_s);
    EXPECT_EQ(history(router), (QStringList{u"[/ /notebook/b1/folder/f1]"_s, u"/note/n1/edit"_s}));
    // A shell location pushed over a full-window page comes with a shell of its own.
    router.push(u"/search"_s);
    EXPECT_EQ(history(router), (QStringList{u"[/ /notebook/b1/folder/f1]"_s, u"/note/n1/edit"_s, u"[/search]"_s}));
    // The three pops take away the second shell, then the note editor, then the folder page inside
    // the first shell. A pop thus removes a page inside a shell while the shell has more than one,
    // and the whole entry otherwise.
    router.pop();
    router.pop();
    router.pop();
    EXPECT_EQ(history(router), QStringList{u"[/]"_s});
    EXPECT_FALSE(router.canPop());
    // Replacing the shell's last page takes the shell with it.
    router.replace(u"/capture?reopen=1"_s);
    EXPECT_EQ(history(router), QStringList{u"/capture?reopen=1"_s});
}

TEST(AppRouterHistory, APageAtTheSamePlaceKeepsItsKey)
{
    AppRouter router;
    router.go(u"/settings"_s);
    const QString settings = router.currentPageKey();
    // The note page goes on top and go then removes it. The settings page underneath was there all
    // along, so its key must come through unchanged.
    router.push(u"/note/n1"_s);
    router.go(u"/settings"_s);
    EXPECT_EQ(router.currentPageKey(), settings);
    router.go(u"/search"_s);
    EXPECT_NE(router.currentPageKey(), settings);

    router.go(u"/account/recovery-key"_s, u"K1"_s);
    const QString first = router.currentPageKey();
    // The location is the same and only the payload differs. Keeping the key would keep the page
    // that shows the first recovery key.
    router.go(u"/account/recovery-key"_s, u"K2"_s);
    EXPECT_NE(router.currentPageKey(), first) << "another payload is another page";
}

// A guard that notes it was asked. It is a free coroutine, so its parameters are copied into the
// coroutine's frame; the bool behind `asked` must outlive the task.
QCoro::Task<bool> answer(bool *asked, bool allowed)
{
    *asked = true;
    co_return allowed;
}

TEST(AppRouterHistory, TheBackActionAsksTheCurrentPagesGuard)
{
    AppRouter router;
    router.push(u"/note/n1/edit"_s);
    const QString editor = router.currentPageKey();
    bool asked = false;
    bool allow = false;
    // `allow` is captured by reference, so changing it later changes the answer without setting
    // the guard again. The lambda itself is no coroutine and only hands on the task, so nothing
    // reads its captures after a suspension.
    router.setCanLeave(editor, [&] { return answer(&asked, allow); });

    // A guard that refuses makes maybePop return false and leaves the page in place.
    EXPECT_FALSE(syncWait(router.maybePop()));
    EXPECT_TRUE(asked);
    EXPECT_EQ(router.location(), u"/note/n1/edit"_s);

    allow = true;
    EXPECT_TRUE(syncWait(router.maybePop()));
    EXPECT_EQ(router.location(), u"/"_s);
    EXPECT_FALSE(syncWait(router.maybePop())) << "nothing left to pop";

    // The guard went with its page: the next page at that place is not guarded.
    router.push(u"/note/n1/edit"_s);
    // `allow` is still true, so a guard left behind would let the pop through as well; only this
    // flag can show that it was asked.
    asked = false;
    EXPECT_TRUE(syncWait(router.maybePop()));
    EXPECT_FALSE(asked);
}

TEST(AppRouterPages, EachChangeIsOneStackOperation)
{
    using Change = PageStack::Change;
    const auto change = [](const QStringList &from, const QStringList &to) {
        return PageStack::changeBetween(from, to);
    };
    // Pages are compared by key from the bottom, and the operation depends on the shared start.
    // For Push and ReplaceFrom the number is the index of the first new page: going from a, b to
    // a, c replaces from index 1. For PopTo it is the index of the page that ends up on top, so a,
    // b, c to a gives 0. An empty target has no such page and needs Reset.
    EXPECT_EQ(change({u"a"_s}, {u"a"_s}), std::nullopt);
    EXPECT_EQ(change({u"a"_s}, {u"a"_s, u"b"_s, u"c"_s}), (Change{PageStack::Push, 1, {u"b"_s, u"c"_s}}));
    EXPECT_EQ(change({u"a"_s, u"b"_s, u"c"_s}, {u"a"_s}), (Change{PageStack::PopTo, 0, {}}));
    EXPECT_EQ(change({u"a"_s, u"b"_s}, {u"a"_s, u"c"_s}), (Change{PageStack::ReplaceFrom, 1, {u"c"_s}}));
    EXPECT_EQ(change({u"a"_s, u"b"_s}, {u"c"_s}), (Change{PageStack::ReplaceFrom, 0, {u"c"_s}}));
    EXPECT_EQ(change({}, {u"a"_s}), (Change{PageStack::Push, 0, {u"a"_s}}));
    EXPECT_EQ(change({u"a"_s}, {}), (Change{PageStack::Reset, 0, {}}));
}

TEST(AppRouterPages, LeavingPlaysTheEntranceBackwards)
{
    EXPECT_EQ(PageTransition::kEnterMs, 320);
    EXPECT_EQ(PageTransition::kExitMs, 260);
    for (const CubicCurve &curve : {PageTransition::kEaseOut, PageTransition::kEaseOutCubic}) {
        // The reversed curve must satisfy reversed(s) = 1 - curve(1 - s). At s = 0 both sides of
        // the check below are then 1, the page fully in, and at s = 1 both are 0.
        const CubicCurve backwards = curve.reversed();
        // Steps of 0.125 are exact in binary, so the loop hits 1.0 precisely and checks the end
        // point; steps of 0.1 would add up with rounding errors.
        for (double s = 0; s <= 1.0; s += 0.125) {
            // A 1 → 0 animation with the backwards curve shows 1 - backwards(s); played backwards,
            // the entrance shows curve(1 - s) at the same moment.
            EXPECT_NEAR(1 - backwards.valueAt(s), curve.valueAt(1 - s), 1e-6) << s;
        }
    }
    // Ease-out moves fast first: half the time covers more than half the way.
    EXPECT_GT(PageTransition::kEaseOut.valueAt(0.5), 0.6);
}

} // namespace
