// The capture screen's controller: attaching to a running capture or starting one, the cloud
// consent and the one-time offer, back in each stage, the end of a capture in each layout, the
// application going to the background, the confirmations and the teardown.

#include "features/capture/capture_screen_controller.h"

#include "core/app/capture_settings_provider.h"
#include "core/app/cloud_consent.h"
#include "core/app/processing_service.h"
#include "features/capture/capture_account.h"
#include "features/capture/capture_providers.h"
#include "platform/async/completion.h"
#include "platform/prefs/in_memory_preferences.h"
#include "router/app_routes.h"
#include "router/pane_layout.h"
#include "router/pane_state.h"

#include "core/app/host_channel_fixture.h"
#include "support/fake_capture_controller.h"
#include "support/qt_printers.h"
#include "support/ui/fake_prompts.h"
#include "support/ui/recording_router.h"
#include "support/ui/toast_recorder.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

using namespace orvane;
using namespace orvane::test;
using namespace Qt::Literals::StringLiterals;

namespace {

// Fields other than the stage keep their defaults, so a test that needs a pause or a saved note
// applies another copyWith to the result.
CaptureState inStage(CaptureStage stage)
{
    return CaptureState().copyWith({.stage = stage});
}

/// Prompts that remember whether the offer flag was stored when a dialog opened, and can hold a
/// dialog open until the test closes it.
class WatchingPrompts final : public Prompts
{
public:
    // The answers object is shared with the fixture: a test queues answers and reads the recorded
    // dialogs on FakePrompts, while the controller talks to this wrapper.
    WatchingPrompts(std::shared_ptr<FakePrompts> answers, std::shared_ptr<Preferences> preferences)
        : m_answers(std::move(answers))
        , m_preferences(std::move(preferences))
    {
    }

    // The flag is sampled before the first co_await, so it shows what was stored at the moment the
    // dialog opened and a later write cannot change it. Each confirm overwrites the sample.
    QCoro::Task<std::optional<bool>> confirm(ConfirmPrompt prompt) override
    {
        offerMarkedWhenAsked = m_preferences->getBool(QString::fromUtf16(CloudConsentKeys::offerShown)).value_or(false);
        if (hold) {
            // FakePrompts is asked only after this wait ends, so a dialog that is still held open
            // does not yet appear in confirms().
            auto waiting = Completion::wait(hold);
            co_await std::move(waiting);
        }
        auto answering = m_answers->confirm(std::move(prompt));
        co_return co_await std::move(answering);
    }
    QCoro::Task<void> info(InfoPrompt prompt) override { return m_answers->info(std::move(prompt)); }
    QCoro::Task<std::optional<QString>> name(NamePrompt prompt) override { return m_answers->name(std::move(prompt)); }
    QCoro::Task<void> sheetMenu(SheetMenuPrompt prompt) override { return m_answers->sheetMenu(std::move(prompt)); }
    QCoro::Task<QVariant> sideFlyout(SideFlyoutPrompt prompt) override
    {
        return m_answers->sideFlyout(std::move(prompt));
    }
    QCoro::Task<std::optional<QString>> fileDialog(FileDialogPrompt prompt) override
    {
        return m_answers->fileDialog(std::move(prompt));
    }

    /// Set: the next confirm stays open until it completes.
    std::shared_ptr<Completion> hold;
    // It stays false until a confirm runs, so a false value alone does not show that a dialog
    // opened without the flag. Check the number of confirms first.
    bool offerMarkedWhenAsked = false;

private:
    std::shared_ptr<FakePrompts> m_answers;
    std::shared_ptr<Preferences> m_preferences;
};

/// What a test sets up before the screen opens.
struct ScreenSetup {
    // Left at its default, no capture is running and the screen starts one. A running stage makes
    // it attach instead.
    CaptureState state;
    bool signedIn = false;
    // The tests use 700 for the narrow layout and 1280 for the wide one.
    double windowWidth = 700;
    /// The screen's target; none for a plain recording.
    std::optional<NewNoteTarget> target;
    // Makes the screen leave when no capture is running, where it would otherwise start one.
    bool reopen = false;
    // open() then pushes no capture route and gives captureInPaneProvider a value instead.
    bool inPane = false;
};

// Runs the real CaptureScreenController against fakes. The preferences, the router and the prompts
// live as long as the test, so stored consent and recorded dialogs carry over from one open() to
// the next. The fake capture and the container are replaced by each open(). A test that opens
// several screens calls close() and settle() between them.
class CaptureScreen : public HostChannelTest
{
protected:
    void SetUp() override
    {
        HostChannelTest::SetUp();
        // The background notice and keepScreenOn go over this channel, so it has its empty answer
        // before any screen opens.
        answerWith(ProcessingService::channelName(), {});
    }

    void TearDown() override
    {
        // The screen goes while the container still exists. Its destructor leaves provider writes
        // for a later turn, and settle() lets them run before the base fixture is torn down.
        screen.reset();
        settle();
        HostChannelTest::TearDown();
    }

    /// Makes the container (once) and opens a screen; after the first frame it has attached or
    /// started.
    void open(const ScreenSetup &setup)
    {
        // A new fake for each open, so capture->calls holds nothing from an earlier screen.
        capture = std::make_shared<FakeCaptureController>(setup.state);
        // The override captures this copy and not the fixture, so a container keeps the capture it
        // was made with even after the member is replaced.
        const std::shared_ptr<FakeCaptureController> fake = capture;
        // Assigning here destroys the container of the previous screen. That screen must be closed
        // and settled by then, because its teardown still writes to the old container's providers
        // in a later turn.
        container = std::make_unique<ProviderContainer>(std::vector<Override>{
            captureControllerProvider.overrideWith([fake] { return std::shared_ptr<CaptureController>(fake); }),
            promptsProvider.overrideWithValue(std::shared_ptr<Prompts>(prompts)),
            routerProvider.overrideWithValue(std::shared_ptr<Router>(router)),
            preferencesProvider.overrideWithValue(std::shared_ptr<Preferences>(preferences)),
            accountSignedInProvider.overrideWithValue(setup.signedIn),
        });
        // Set before the screen starts, as the layout decides where the end of a capture leads.
        container->notifier(windowWidthProvider).setState(setup.windowWidth);
        if (cloudOn)
            container->notifier(captureSettingsProvider).controller().setCloudProcessingEnabled(true);
        // Puts a home route under the capture page, so that leaving the page has somewhere to go.
        router->go(u"/"_s);
        if (!setup.inPane)
            router->push(u"/capture"_s, setup.target ? QVariant::fromValue(*setup.target) : QVariant());
        // Drops the records of the go and push above. From here router->calls() lists only the
        // screen's own navigation, which lets tests compare the whole list.
        router->clear();
        screen = std::make_unique<CaptureScreenController>();
        screen->setArguments(captureScreenArguments(setup.target, setup.reopen, setup.inPane));
        // In a pane there is no route to hold the target, so the provider carries it. It needs a
        // value even for a plain recording, hence the empty target.
        if (setup.inPane)
            container->notifier(captureInPaneProvider).start(setup.target.value_or(NewNoteTarget{}));
        screen->start(*container);
        // Starting can pass through dialogs and posted events. After these turns, tests can expect
        // the capture call to have been made, unless a dialog is held open.
        settle();
    }

    // Does not settle, so a test can look at the state between the destructor and the work it
    // postponed.
    void close()
    {
        screen.reset();
    }

    static void settle()
    {
        // Handling one event can post another, such as a provider write put off to the next turn,
        // so a single round would leave a chain half done. The fixed count also ends the loop when
        // events keep coming.
        for (int i = 0; i < 8; ++i) {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
        }
    }

    bool active() { return container->read(captureScreenActiveProvider); }

    // The host fixture records the calls of all channels in one list. This keeps the order but
    // drops the arguments, so a test that needs them reads calls directly.
    QStringList processingCalls() const
    {
        QStringList methods;
        for (const HostCall &call : calls) {
            if (call.channel == ProcessingService::channelName())
                methods << call.method;
        }
        return methods;
    }

    // Read by open(), so it has to be set before the screen is opened.
    bool cloudOn = false;
    std::shared_ptr<FakePrompts> answers = std::make_shared<FakePrompts>();
    std::shared_ptr<InMemoryPreferences> preferences = std::make_shared<InMemoryPreferences>();
    std::shared_ptr<RecordingRouter> router = std::make_shared<RecordingRouter>();
    // The initialiser uses answers and preferences, so both have to be declared above it.
    std::shared_ptr<WatchingPrompts> prompts = std::make_shared<WatchingPrompts>(answers, preferences);
    std::shared_ptr<FakeCaptureController> capture;
    std::unique_ptr<ProviderContainer> container;
    // Declared after the container and therefore destroyed before it, which the screen needs as it
    // works on that container.
    std::unique_ptr<CaptureScreenController> screen;
};

} // namespace

TEST_F(CaptureScreen, AttachesToARunningCaptureAndStartsNothing)
{
    struct Case {
        CaptureStage stage;
        QStringList captureCalls;
        QStringList processing;
    };
    const Case cases[] = {
        {CaptureStage::recording, {}, {}},
        // The user watches again: no notification at the end, the background notice ends.
        {CaptureStage::transcribing, {u"clearBackgrounded"_s}, {u"stop"_s}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(captureStageName(c.stage).toStdString());
        // Host calls pile up across the cases, unlike those of the capture, so the list is emptied
        // before the screen opens and attaches.
        calls.clear();
        open({.state = inStage(c.stage)});
        EXPECT_EQ(capture->calls, c.captureCalls);
        EXPECT_EQ(processingCalls(), c.processing);
        EXPECT_TRUE(active());
        EXPECT_TRUE(router->calls().isEmpty());
        EXPECT_EQ(screen->stage()->header(), captureStageName(c.stage).toUpper());
        close();
        settle();
    }
}

TEST_F(CaptureScreen, ReopenWithoutARunningCaptureLeavesAtOnce)
{
    const CaptureState idle;
    // Idle, done and failed all count as not running. Without reopen, the screen would begin a new
    // capture here.
    const CaptureState states[] = {idle, inStage(CaptureStage::done), inStage(CaptureStage::error)};
    for (const CaptureState &state : states) {
        SCOPED_TRACE(captureStageName(state.stage).toStdString());
        open({.state = state, .reopen = true});
        EXPECT_TRUE(capture->calls.isEmpty()) << capture->calls.join(u", ").toStdString();
        // The list holds only the screen's own pop, because open() cleared the navigation that led
        // to the page.
        EXPECT_EQ(router->calls(), QStringList{u"pop"_s});
        EXPECT_FALSE(active());
        close();
        settle();
    }
}

TEST_F(CaptureScreen, StartPassesTheTargetsFieldsThrough)
{
    // The call is the fake's one-line record, where a dash stands for an id that is not set. A
    // source path leads to importAudio, a note to regenerate leads to regenerate, and anything
    // else to begin.
    struct Case {
        std::optional<NewNoteTarget> target;
        QString call;
    };
    const Case cases[] = {
        {std::nullopt, u"begin folder=- notebook=-"_s},
        {NewNoteTarget{.notebookId = u"nb1"_s, .folderId = u"f1"_s}, u"begin folder=f1 notebook=nb1"_s},
        {NewNoteTarget{.notebookId = u"nb1"_s,
                       .folderId = u"f1"_s,
                       .sourcePath = u"/tmp/talk.mp4"_s,
                       .importNoteId = u"n7"_s,
                       .forceLocal = true,
                       .isVideo = true},
         u"importAudio /tmp/talk.mp4 note=n7 notebook=nb1 folder=f1 forceLocal=true video=true"_s},
        {NewNoteTarget{.regenerateNoteId = u"n3"_s, .style = NoteStyle::prose, .summaryOnly = true,
                       .recordHistory = false},
         u"regenerate n3 history=false style=prose summaryOnly=true"_s},
        // A regeneration without a style rebuilds the outline.
        {NewNoteTarget{.regenerateNoteId = u"n3"_s}, u"regenerate n3 history=true style=outline summaryOnly=false"_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.call.toStdString());
        open({.target = c.target});
        EXPECT_EQ(capture->calls, QStringList{c.call});
        EXPECT_TRUE(active());
        close();
        settle();
    }
}

TEST_F(CaptureScreen, AsksForCloudConsentOnlyWhileSignedIn)
{
    // With cloud processing already on, the dialog expected is the consent one and not the offer
    // to turn it on.
    cloudOn = true;
    open({.signedIn = false});
    EXPECT_TRUE(answers->confirms().isEmpty()) << "signed out: no consent dialog";
    EXPECT_EQ(capture->calls, QStringList{u"begin folder=- notebook=-"_s});
    close();
    settle();

    // No answer is queued, so consent is not given. The capture still has to begin, and only the
    // way it is processed differs.
    open({.signedIn = true});
    ASSERT_EQ(answers->confirms().size(), 1);
    EXPECT_EQ(answers->confirms().at(0).title, u"Enable cloud processing?"_s);
    EXPECT_EQ(capture->calls, QStringList{u"begin folder=- notebook=-"_s}) << "the device processes it then";
    close();
    settle();

    // Writes the same key that accepting the dialog stores. The preferences outlive the container,
    // so the next screen finds it.
    preferences->setBool(QString::fromUtf16(CloudConsentKeys::consented), true);
    open({.signedIn = true});
    // Dialogs add up over the three screens in this test, so a count still at 1 means the last one
    // asked nothing.
    EXPECT_EQ(answers->confirms().size(), 1) << "consent given: nothing asked";
    EXPECT_EQ(capture->calls, QStringList{u"begin folder=- notebook=-"_s});
}

TEST_F(CaptureScreen, TheCloudOfferShowsOnceAndOnlyWhileSignedIn)
{
    ToastService host; // the app-wide toast host
    // The service is made here in C++ and not by the QML engine, so componentComplete() has to be
    // called by hand.
    host.componentComplete();
    ToastRecorder toasts;
    const QString offerKey = QString::fromUtf16(CloudConsentKeys::offerShown);

    open({.signedIn = false});
    EXPECT_TRUE(answers->confirms().isEmpty()) << "signed out: no offer";
    // A screen that could not make the offer must not use it up, or the user would miss it after
    // signing in.
    EXPECT_FALSE(preferences->containsKey(offerKey));
    close();
    settle();

    // The regeneration must leave the offer unused as well: the next plain recording below still
    // expects to see it.
    open({.signedIn = true, .target = NewNoteTarget{.regenerateNoteId = u"n3"_s}});
    EXPECT_TRUE(answers->confirms().isEmpty()) << "never before a regeneration";
    close();
    settle();

    // Declined (dismissed): the settings toast, and the offer never shows again.
    open({.signedIn = true});
    ASSERT_EQ(answers->confirms().size(), 1);
    EXPECT_EQ(answers->confirms().at(0).title, u"Turn on cloud processing?"_s);
    // Storing the flag before the dialog means that an app closed while it is open does not ask
    // again.
    EXPECT_TRUE(prompts->offerMarkedWhenAsked) << "marked as shown before it is displayed";
    EXPECT_EQ(toasts.messages(), QStringList{u"You can turn on cloud processing anytime in Settings."_s});
    EXPECT_EQ(capture->calls, QStringList{u"begin folder=- notebook=-"_s});
    close();
    settle();
    open({.signedIn = true});
    // A new container and a new screen, but the same preferences: the stored flag keeps the count
    // at 1.
    EXPECT_EQ(answers->confirms().size(), 1);
}

TEST_F(CaptureScreen, AcceptingTheOfferConsentsThenTurnsCloudProcessingOn)
{
    ToastService host; // the app-wide toast host
    host.componentComplete();
    ToastRecorder toasts;
    // Queued before open(), because open() already runs through the whole offer.
    answers->answerConfirm(true);
    open({.signedIn = true});
    EXPECT_EQ(preferences->getBool(QString::fromUtf16(CloudConsentKeys::consented)), true);
    EXPECT_TRUE(container->read(captureSettingsProvider).cloudProcessingEnabled);
    // The toast about Settings belongs to a declined offer only.
    EXPECT_TRUE(toasts.messages().isEmpty());
    EXPECT_EQ(capture->calls, QStringList{u"begin folder=- notebook=-"_s});
}

TEST_F(CaptureScreen, AScreenGoneWhileTheOfferIsOpenStartsNothing)
{
    ToastService host; // the app-wide toast host
    host.componentComplete();
    ToastRecorder toasts;
    auto hold = std::make_shared<Completion>();
    prompts->hold = hold;
    open({.signedIn = true});
    // The capture waits for the offer to be answered. If it had already begun, the rest of this
    // test would prove nothing.
    ASSERT_TRUE(capture->calls.isEmpty());
    close();
    settle();
    // Completing after the screen has gone resumes the waiting dialog without its controller. No
    // answer is queued, so on a living screen this would count as declined and show the Settings
    // toast.
    hold->complete();
    settle();
    EXPECT_EQ(capture->calls, QStringList{u"cancel"_s}) << "only the teardown's cancel of the idle capture";
    EXPECT_TRUE(toasts.messages().isEmpty());
}

TEST_F(CaptureScreen, BackInEachStage)
{
    struct Case {
        CaptureStage stage;
        QStringList captureCalls;
        QStringList processing;
    };
    const Case cases[] = {
        // The recording goes on after the screen has gone.
        {CaptureStage::recording, {}, {}},
        {CaptureStage::structuring, {u"markBackgrounded"_s}, {u"start"_s}},
        {CaptureStage::preparing, {u"discard"_s}, {}},
    };
    // The back button and a pop through the router have to end the same way, so each stage runs
    // once with each.
    for (const bool throughRouter : {false, true}) {
        for (const Case &c : cases) {
            SCOPED_TRACE((captureStageName(c.stage) + (throughRouter ? u" (router)"_s : u" (button)"_s)).toStdString());
            open({.state = inStage(c.stage)});
            // Attaching to a processing capture already makes calls of its own, such as
            // clearBackgrounded and stop. They are dropped so that only the effect of going back
            // is compared.
            capture->calls.clear();
            router->clear();
            calls.clear();
            if (throughRouter) {
                // The refused pop is not recorded by the router. The one pop expected below comes
                // from back(), which the guard runs.
                auto popping = router->maybePop();
                EXPECT_FALSE(syncWait(std::move(popping))) << "the guard refuses and runs back instead";
            } else {
                screen->back();
            }
            settle();
            EXPECT_EQ(capture->calls, c.captureCalls);
            EXPECT_EQ(processingCalls(), c.processing);
            EXPECT_EQ(router->calls(), QStringList{u"pop"_s});
            EXPECT_FALSE(active());
            close();
            settle();
        }
    }
}

TEST_F(CaptureScreen, TheRouteCanBeLeftWhenDoneOrFailed)
{
    for (const CaptureStage stage : {CaptureStage::done, CaptureStage::error}) {
        SCOPED_TRACE(captureStageName(stage).toStdString());
        // The screen first attaches to a running capture, whose guard refuses to pop, and the
        // stage changes under it. This shows that the guard follows the current stage and not the
        // one at opening.
        open({.state = inStage(CaptureStage::recording)});
        capture->setState(inStage(stage));
        auto popping = router->maybePop();
        EXPECT_TRUE(syncWait(std::move(popping)));
        close();
        settle();
    }
}

TEST_F(CaptureScreen, CompletionShowsTheNoteInEachLayout)
{
    // A pane or wide window selects the note beside the list, and only the wide one has a route to
    // pop. A narrow window replaces the capture page with the note's page, or just pops after a
    // regeneration; neither selects anything.
    struct Case {
        const char *name;
        ScreenSetup setup;
        QStringList navigation;
        std::optional<QString> selected;
    };
    const Case cases[] = {
        {"pane", {.windowWidth = 1280, .inPane = true}, {}, u"n9"_s},
        {"wide", {.windowWidth = 1280}, {u"pop"_s}, u"n9"_s},
        {"narrow, new note", {.windowWidth = 700}, {u"replace /note/n9"_s}, std::nullopt},
        {"narrow, regeneration",
         {.windowWidth = 700, .target = NewNoteTarget{.regenerateNoteId = u"n9"_s}},
         {u"pop"_s},
         std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ScreenSetup setup = c.setup;
        // Saving counts as running, so the screen attaches in all four cases, even with a
        // regeneration target, and starts nothing.
        setup.state = inStage(CaptureStage::saving);
        open(setup);
        // No settle() follows, so the screen has to navigate and select within the state change
        // itself.
        capture->setState(inStage(CaptureStage::done).copyWith({.savedNoteId = u"n9"_s}));
        EXPECT_EQ(router->calls(), c.navigation);
        EXPECT_EQ(container->read(selectedNoteProvider), c.selected);
        EXPECT_EQ(container->read(paneModeProvider), PaneMode::read);
        EXPECT_FALSE(container->read(captureInPaneProvider).has_value());
        close();
        settle();
    }
}

TEST_F(CaptureScreen, TheApplicationGoingAwayBackgroundsOnlyAProcessingCapture)
{
    open({.state = inStage(CaptureStage::recording)});
    // A recording goes on by itself with the application in the background, so it is neither
    // marked nor announced to the host.
    screen->onApplicationStateChanged(Qt::ApplicationInactive);
    EXPECT_TRUE(capture->calls.isEmpty());
    close();
    settle();

    open({.state = inStage(CaptureStage::transcribing)});
    // Attaching has already made a clearBackgrounded and a stop. Without clearing them, the pair
    // expected from the return to the application could not be told apart.
    capture->calls.clear();
    calls.clear();
    screen->onApplicationStateChanged(Qt::ApplicationHidden);
    screen->onApplicationStateChanged(Qt::ApplicationActive);
    settle();
    EXPECT_EQ(capture->calls, (QStringList{u"markBackgrounded"_s, u"clearBackgrounded"_s}));
    EXPECT_EQ(processingCalls(), (QStringList{u"start"_s, u"stop"_s}));
}

TEST_F(CaptureScreen, TeardownCancelsOnlyACaptureNobodyShows)
{
    struct Case {
        CaptureState state;
        bool inPane;
        bool cancels;
    };
    // A running capture outlives its screen, in a route or in the pane. One that has ended is
    // cancelled, so that its result does not stay behind for the next screen.
    const Case cases[] = {
        {inStage(CaptureStage::recording), false, false},
        {inStage(CaptureStage::encoding), true, false},
        {inStage(CaptureStage::done), false, true},
        {inStage(CaptureStage::error), true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(captureStageName(c.state.stage).toStdString());
        open({.state = c.state, .inPane = c.inPane});
        ASSERT_TRUE(active());
        capture->calls.clear();
        // Turned on so that the teardown has something to turn off.
        screen->setKeepScreenOn(true);
        settle();
        // The settle before this lets the call that turns it on go out. Once cleared, the single
        // keepScreenOn left at the end can only come from the teardown.
        calls.clear();
        close();
        EXPECT_TRUE(active()) << "provider writes wait for the next turn";
        EXPECT_EQ(container->read(captureInPaneProvider).has_value(), c.inPane);
        settle();
        EXPECT_FALSE(active());
        EXPECT_EQ(capture->calls, c.cancels ? QStringList{u"cancel"_s} : QStringList{});
        // The pane keeps its capture while that is still running, as with encoding, and is emptied
        // when the capture is cancelled, as with error.
        EXPECT_EQ(container->read(captureInPaneProvider).has_value(), c.inPane && !c.cancels);
        ASSERT_EQ(processingCalls(), QStringList{u"keepScreenOn"_s});
        EXPECT_EQ(calls.last().arguments, QVariant(QVariantMap{{u"on"_s, false}}));
    }
}

TEST_F(CaptureScreen, TryAgainResetsTheTranscriptViewsAndStartsAgain)
{
    // A failed capture is not a running one, so opening the screen already begins once. That is
    // the first of the two calls expected at the end.
    open({.state = inStage(CaptureStage::error)});
    TranscriptViewState &views = *screen->transcriptState();
    views.liveShown(120);
    views.chunksShown(1, 40);
    views.chunksShown(2, 80);
    // The first call puts the reader at the end of the text and the second moves away from it,
    // which stops the following that tryAgain has to bring back.
    views.liveFollow()->scrolled(500, 500);
    views.liveFollow()->scrolled(500, 100); // the reader scrolled up
    ASSERT_FALSE(views.liveFollow()->following());
    screen->tryAgain();
    settle();
    EXPECT_EQ(views.seenLiveLength(), 0);
    EXPECT_EQ(views.seenChunkCount(), 0);
    EXPECT_FALSE(views.chunkClockRunning());
    EXPECT_EQ(views.chunkPaceMs(), 5000);
    EXPECT_TRUE(views.liveFollow()->following());
    // The second begin comes from tryAgain and repeats the screen's own target, here none.
    EXPECT_EQ(capture->calls, (QStringList{u"begin folder=- notebook=-"_s, u"begin folder=- notebook=-"_s}));
}

TEST_F(CaptureScreen, DiscardingAsksFirstAndLeaves)
{
    struct Case {
        CaptureStage stage;
        bool retranscribing;
        // No value means the dialog was dismissed without a choice, which has to count as a
        // refusal.
        std::optional<bool> answer;
        QString title;
        bool destructive;
    };
    const Case cases[] = {
        {CaptureStage::recording, false, true, u"Discard recording?"_s, true},
        {CaptureStage::recording, false, std::nullopt, u"Discard recording?"_s, true},
        {CaptureStage::structuring, false, true, u"Discard note?"_s, true},
        {CaptureStage::transcribing, true, true, u"Cancel re-transcription?"_s, false},
        {CaptureStage::transcribing, true, false, u"Cancel re-transcription?"_s, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE((c.title + (c.answer == true ? u" confirmed"_s : u" refused"_s)).toStdString());
        // New prompts for each case keep the number of dialogs at 1. The wrapper holds on to its
        // answers, so both are replaced together, and before open() hands them to the container.
        answers = std::make_shared<FakePrompts>();
        prompts = std::make_shared<WatchingPrompts>(answers, preferences);
        open({.state = inStage(c.stage)});
        // Decides between the two titles of discardCapture(). Cancelling a re-transcription is not
        // marked destructive, unlike discarding a recording or a new note.
        capture->retranscribingNote = c.retranscribing;
        capture->calls.clear();
        answers->answerConfirm(c.answer);
        if (c.stage == CaptureStage::recording)
            screen->confirmDiscardRecording();
        else
            screen->discardCapture();
        settle();
        ASSERT_EQ(answers->confirms().size(), 1);
        EXPECT_EQ(answers->confirms().at(0).title, c.title);
        EXPECT_EQ(answers->confirms().at(0).destructive, c.destructive);
        // Comparing the optional with true is false both for a refusal and for no value, so the
        // two share the expectation that nothing happens.
        EXPECT_EQ(capture->calls, c.answer == true ? QStringList{u"discard"_s} : QStringList{});
        EXPECT_EQ(router->calls(), c.answer == true ? QStringList{u"pop"_s} : QStringList{});
        close();
        settle();
    }
}

TEST_F(CaptureScreen, TheControlsReachTheCapture)
{
    open({.state = inStage(CaptureStage::recording)});
    screen->togglePause();
    // togglePause() chooses between pause and resume by the paused flag in the state, so the flag
    // is set by hand before the second call.
    capture->setState(capture->state().copyWith({.paused = true}));
    screen->togglePause();
    screen->chooseStyle(1);
    screen->saveForLater();
    screen->stopRecording();
    settle();
    EXPECT_EQ(capture->calls,
              (QStringList{u"pause"_s, u"resume"_s, u"setStyle prose"_s, u"deferProcessing"_s, u"stop"_s}));
    EXPECT_EQ(screen->stage()->styleIndex(), 1);
    // The stage is still recording; the paused flag set above takes over the header.
    EXPECT_EQ(screen->stage()->header(), u"PAUSED"_s);
}
