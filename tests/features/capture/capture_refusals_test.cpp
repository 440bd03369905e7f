// The capture screen's reactions to a capture's state besides completion: the four dialogs that
// follow a refusal of the cloud service (device or download, the monthly-limit switch to the
// device), each opened once; the one-time leave and GPU hints; and keep-awake while an on-device
// capture processes.

#include "features/capture/capture_screen_controller.h"

#include "core/app/asr_gpu_flags.h"
#include "core/app/asr_gpu_service.h"
#include "core/app/capture_settings_controller.h"
#include "core/app/capture_settings_provider.h"
#include "core/app/model_download_controller.h"
#include "core/app/pro_cloud_controller.h"
#include "core/app/processing_service.h"
#include "core/pipeline/model_providers.h"
#include "core/widgets/toast_service.h"
#include "features/capture/capture_account.h"
#include "features/capture/capture_providers.h"
#include "features/capture/leave_hint_controller.h"
#include "platform/prefs/in_memory_preferences.h"
#include "router/app_routes.h"
#include "router/pane_layout.h"

#include "core/app/host_channel_fixture.h"
#include "support/fake_capture_controller.h"
#include "support/model_test_bed.h"
#include "support/qt_printers.h"
#include "support/sync_wait.h"
#include "support/ui/fake_prompts.h"
#include "support/ui/recording_router.h"
#include "support/ui/toast_recorder.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace orvane;
using namespace orvane::test;
using namespace Qt::Literals::StringLiterals;

namespace {

// Starts from a default state, so publishing the result also clears the refusal flags and the
// error that an earlier state carried.
CaptureState inStage(CaptureStage stage)
{
    return CaptureState().copyWith({.stage = stage});
}

// Runs a real CaptureScreenController over a fake capture, fake prompts and a recording router. A
// test sets preferences, prompts and gpus first, then calls open(), then publishes states and
// looks at what the screen did. Replacing the preferences or prompts pointer after open() has no
// effect on the running screen, because the container holds the pointers it was given.
class CaptureRefusals : public HostChannelTest
{
protected:
    void SetUp() override
    {
        HostChannelTest::SetUp();
        // An empty answer is enough for the processing channel; the tests look at the calls sent
        // to it, not at replies.
        answerWith(ProcessingService::channelName(), {});
        ASSERT_TRUE(folder.isValid());
        bed = std::make_unique<ModelTestBed>(folder.path());
        // Downloads wait, so that a started one can be seen running.
        bed->downloadGate = std::make_shared<Completion>();
        // No QML engine creates this object, so the test makes the completion call that an engine
        // would make.
        toastHost.componentComplete();
    }

    void TearDown() override
    {
        // The screen goes first because it was started on the container, and the container goes
        // before the bed whose environment it was given. Opening the gate releases downloads that
        // still wait, and the settle after it lets them end while the bed exists.
        screen.reset();
        settle();
        container.reset();
        bed->openDownloadGate();
        settle();
        bed.reset();
        HostChannelTest::TearDown();
    }

    /// Opens the screen over a capture that processes; `cloud` says whether it uses the cloud.
    void open(bool cloud = true, CaptureStage stage = CaptureStage::uploading)
    {
        // A test may open several times. The old screen must be gone before the container it was
        // started on is replaced further down.
        screen.reset();
        settle();
        capture = std::make_shared<FakeCaptureController>(inStage(stage));
        capture->cloud = cloud;
        // The overrides capture local copies, so this container keeps its own fake and store even
        // after a later open() or a test replaces the members.
        const std::shared_ptr<FakeCaptureController> fake = capture;
        const std::shared_ptr<InMemoryPreferences> store = preferences;
        // The source hands out a raw pointer, which keeps nothing alive; the shared pointer
        // captured by the lambda owns the store.
        const AsrGpuHintController::PreferencesSource source = [store]() -> QCoro::Task<Preferences *> {
            co_return store.get();
        };
        // Most overrides fix their value here. The GPU list differs: its lambda reads the member
        // through this when the provider runs, so gpus has to be filled by then.
        container = std::make_unique<ProviderContainer>(std::vector<Override>{
            captureControllerProvider.overrideWith([fake] { return std::shared_ptr<CaptureController>(fake); }),
            promptsProvider.overrideWithValue(std::shared_ptr<Prompts>(prompts)),
            routerProvider.overrideWithValue(std::shared_ptr<Router>(router)),
            preferencesProvider.overrideWithValue(std::shared_ptr<Preferences>(preferences)),
            accountSignedInProvider.overrideWithValue(false),
            modelEnvironmentProvider.overrideWithValue(bed->environment()),
            asrGpusProvider.overrideWith([this](Ref &) -> QCoro::Task<QList<AsrGpu>> { co_return gpus; }),
            asrGpuHintProvider.overrideWith([source] { return std::make_shared<AsrGpuHintController>(source); }),
        });
        container->notifier(windowWidthProvider).setState(700);
        // Pushing the capture page over a first page gives the screen something to return to.
        // Clearing the record afterwards keeps these two calls out of what leftScreen() examines.
        router->go(u"/"_s);
        router->push(u"/capture"_s);
        router->clear();
        screen = std::make_unique<CaptureScreenController>();
        screen->setArguments(captureScreenArguments(std::nullopt, false, false));
        screen->start(*container);
        settle();
        // Calls made while the screen started are dropped, so a test sees the ones its own states
        // caused.
        calls.clear();
        capture->calls.clear();
    }

    /// The capture publishes `state`, as the controller does.
    void publish(const CaptureState &state)
    {
        capture->setState(state);
        settle();
    }

    // Writes or removes both the speech and the language model, so a case can follow another
    // whichever state that one left. The content is a dummy, since these tests run no model.
    void installModels(bool present)
    {
        const QStringList files{ModelTestBed::speechModelPath(u"base"_s), bed->llmPath(LlmModel::e2b)};
        for (const QString &file : files) {
            if (present)
                ModelTestBed::writeFile(file, "weights");
            else
                QFile::remove(file);
        }
    }

    // Handling one event may post another, so a single pass could stop halfway through a chain of
    // tasks. Eight rounds let such chains finish, and the fixed count ends the loop even if events
    // keep coming.
    static void settle()
    {
        for (int i = 0; i < 8; ++i) {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
        }
    }

    // Gives the keepScreenOn values in the order they were sent, repeats included, so a redundant
    // call shows up as an extra entry.
    QList<bool> keepScreenOnSent() const
    {
        QList<bool> sent;
        for (const HostCall &call : calls) {
            if (call.channel == ProcessingService::channelName() && call.method == u"keepScreenOn")
                sent.append(call.arguments.toMap().value(u"on"_s).toBool());
        }
        return sent;
    }

    bool leftScreen() const { return router->calls().contains(u"pop"_s); }
    // Tells whether the monthly-limit switch to the device is on. It asks the current container,
    // so open() must have run.
    bool engaged() { return syncWait(container->notifier(proCloudProvider).isActive()); }

    // Members are destroyed in reverse order, so the folder, declared first, outlasts the bed that
    // works in it.
    QTemporaryDir folder;
    /// The app-wide toast host.
    ToastService toastHost;
    std::unique_ptr<ModelTestBed> bed;
    QList<AsrGpu> gpus;
    std::shared_ptr<FakePrompts> prompts = std::make_shared<FakePrompts>();
    std::shared_ptr<InMemoryPreferences> preferences = std::make_shared<InMemoryPreferences>();
    std::shared_ptr<RecordingRouter> router = std::make_shared<RecordingRouter>();
    std::shared_ptr<FakeCaptureController> capture;
    std::unique_ptr<ProviderContainer> container;
    std::unique_ptr<CaptureScreenController> screen;
};

} // namespace

TEST_F(CaptureRefusals, EachRefusalOffersTheDeviceOrTheModelsDownload)
{
    const QString recordingToast = u"Downloading the on-device models \u2014 your recording is saved."_s;
    const QString importToast = u"Downloading the on-device models \u2014 your import is saved."_s;
    const QString perUser = u"Orvane processes one note at a time per user in the cloud, and another note of yours is "
                            u"still being processed."_s;
    struct Case {
        const char *name;
        CaptureStateChanges refusal;
        bool models;
        // True confirms, false presses the cancel button, and an empty value stands for a dialog
        // dismissed without a choice.
        std::optional<bool> answer;
        QString title;
        QString messageStart;
        QString confirmLabel;
        QString cancelLabel;
        QStringList captureCalls;
        // An expected toast also means an expected download: the loop checks that one is running
        // exactly when this is not empty.
        QString toast;
        bool engaged;
        bool left;
    };
    // The rows pair each refusal with models present or absent. An accepted offer with models
    // calls the capture and stays on the screen; without models it starts the download, shows a
    // toast and leaves. Only the monthly limit turns on the switch to the device, and it does so
    // in the second row too, where the models still have to arrive.
    const Case cases[] = {
        {"monthly limit, models here", {.capReached = true}, true, true, u"Monthly cloud limit reached"_s,
         u"You\u2019ve used this month\u2019s cloud processing allowance. Process notes"_s, u"Process on device"_s,
         u"Not now"_s, {u"retryLocally"_s}, {}, true, false},
        {"monthly limit, no models", {.capReached = true}, false, true, u"Monthly cloud limit reached"_s,
         u"You\u2019ve used this month\u2019s cloud processing allowance. Download"_s, u"Download models"_s,
         u"Not now"_s, {}, recordingToast, true, true},
        {"monthly limit, not now", {.capReached = true}, true, false, u"Monthly cloud limit reached"_s,
         u"You\u2019ve used"_s, u"Process on device"_s, u"Not now"_s, {}, {}, false, true},
        {"busy for everyone, models here", {.cloudBusy = true, .cloudBusyGlobal = true}, true, true,
         u"Cloud processing is busy"_s,
         u"Cloud processing is at capacity right now. Try again in a few minutes. Your recording is saved. Would you "
         u"like to process this note on this device instead?"_s,
         u"Process on device"_s, u"Not now"_s, {u"retryImportOnDevice"_s}, {}, false, false},
        {"busy for this user, no models", {.cloudBusy = true}, false, true, u"Cloud processing is busy"_s,
         perUser + u" Your recording is saved. Would you like to download the on-device AI models to process it here "
                   u"instead?"_s,
         u"Download models"_s, u"Not now"_s, {}, recordingToast, false, true},
        {"over 6 hours, models here", {.importTooLong = true}, true, true, u"Recording is over 6 hours"_s,
         u"Cloud processing handles up to 6 hours per note. Process this recording on this device instead"_s,
         u"Process on device"_s, u"Cancel"_s, {u"retryImportOnDevice"_s}, {}, false, false},
        {"over 128 MB, no models", {.importTooLarge = true}, false, true, u"Too large for cloud processing"_s,
         u"This video\u2019s audio is over the 128 MB limit for cloud processing. Download"_s, u"Download models"_s,
         u"Cancel"_s, {}, importToast, false, true},
        {"over 128 MB, dismissed", {.importTooLarge = true}, true, std::nullopt, u"Too large for cloud processing"_s,
         u"This video\u2019s audio is over the 128 MB limit for cloud processing. Process it"_s,
         u"Process on device"_s, u"Cancel"_s, {}, {}, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        installModels(c.models);
        // A new store and new prompts keep the choice and the dialogs of one case out of the next.
        preferences = std::make_shared<InMemoryPreferences>();
        prompts = std::make_shared<FakePrompts>();
        open();
        router->clear();
        ToastRecorder toasts;
        // The answer has to be in place before the refusal is published, because the dialog opens
        // and closes while publish() settles.
        prompts->answerConfirm(c.answer);
        // The table holds just the flags of a refusal; the error stage and text that go with them
        // are added to a copy here.
        CaptureStateChanges refused = c.refusal;
        refused.stage = CaptureStage::error;
        refused.error = u"refused"_s;
        publish(capture->state().copyWith(refused));

        ASSERT_EQ(prompts->confirms().size(), 1);
        const ConfirmPrompt &asked = prompts->confirms().first();
        EXPECT_EQ(asked.title, c.title);
        // The start of the message reaches far enough to tell the two offers apart: with the
        // monthly limit it goes on with "Process notes" or with "Download", depending on the
        // models.
        EXPECT_TRUE(asked.message.startsWith(c.messageStart)) << asked.message.toStdString();
        EXPECT_EQ(asked.confirmLabel, c.confirmLabel);
        EXPECT_EQ(asked.cancelLabel, c.cancelLabel);
        EXPECT_FALSE(asked.destructive);
        EXPECT_EQ(capture->calls, c.captureCalls);
        EXPECT_EQ(toasts.messages(), c.toast.isEmpty() ? QStringList() : QStringList{c.toast});
        EXPECT_EQ(container->notifier(modelDownloadControllerProvider).isRunning(), !c.toast.isEmpty());
        EXPECT_EQ(engaged(), c.engaged);
        EXPECT_EQ(leftScreen(), c.left) << router->calls().join(u", "_s).toStdString();
    }
}

TEST_F(CaptureRefusals, ARefusalOpensItsDialogOnceUntilTheUserGoesToTheDevice)
{
    installModels(true);
    open();
    CaptureState busy = capture->state().copyWith({.stage = CaptureStage::error, .error = u"busy"_s, .cloudBusy = true});
    prompts->answerConfirm(true);
    publish(busy);
    ASSERT_EQ(prompts->confirms().size(), 1);
    // A busy refusal repeats the import path, not retryLocally, which belongs to the monthly
    // limit.
    EXPECT_EQ(capture->calls, QStringList{u"retryImportOnDevice"_s});

    // The device path cleared the flag: the next refusal asks again; dismissing it leaves, and
    // a state that repeats the refusal asks nothing more.
    publish(inStage(CaptureStage::decoding));
    // One answer was given above and is used up, so this second dialog ends as dismissed.
    publish(busy);
    ASSERT_EQ(prompts->confirms().size(), 2);
    // The error text changes while the busy flag stays set. A dialog follows the flag being
    // raised, not each state that carries it.
    publish(busy.copyWith({.error = u"still busy"_s}));
    EXPECT_EQ(prompts->confirms().size(), 2);
    EXPECT_TRUE(leftScreen());
}

TEST_F(CaptureRefusals, TheDisplayStaysAwakeOnlyWhileAnOnDeviceCaptureProcesses)
{
    struct Case {
        const char *name;
        bool cloud;
        bool setting;
        // The expected values in order: true when processing begins, false when it ends. An empty
        // list means that the host is not called at all, not even to switch off.
        QList<bool> sent;
    };
    const Case cases[] = {
        {"on the device with the setting on", false, true, {true, false}},
        {"on the device with the setting off", false, false, {}},
        {"in the cloud", true, true, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        preferences = std::make_shared<InMemoryPreferences>();
        // The key is a UTF-16 literal, hence the conversion. The value is stored before open() so
        // that the container finds it on its first read.
        preferences->setBool(QString::fromUtf16(CaptureSettingsKeys::keepScreenOn), c.setting);
        // Recording does not count as processing, so the stages published below start the first
        // switch themselves.
        open(c.cloud, CaptureStage::recording);
        // The stored settings load on the first read.
        ASSERT_TRUE(waitUntil([&] {
            return container->read(captureSettingsProvider).keepScreenOnWhileProcessing == c.setting;
        }));
        // Four processing stages follow one another before done, yet the first case expects a
        // single true: moving between them must not send it again.
        for (const CaptureStage stage : {CaptureStage::encoding, CaptureStage::transcribing, CaptureStage::structuring,
                                         CaptureStage::saving, CaptureStage::done})
            publish(inStage(stage));
        EXPECT_EQ(keepScreenOnSent(), c.sent);
    }
}

TEST_F(CaptureRefusals, TheLeaveHintShowsOnceAtTheFirstRealProcessingStage)
{
    const QString hint = u"You can leave this screen at any time. You\u2019ll be notified when your note is ready."_s;
    // The recorder spans both openings, so the final list with one entry proves that the second
    // capture added nothing.
    ToastRecorder toasts;
    open(true, CaptureStage::recording);
    publish(inStage(CaptureStage::encoding));
    EXPECT_TRUE(toasts.messages().isEmpty()) << "not while the recording is encoded";
    publish(inStage(CaptureStage::uploading));
    EXPECT_EQ(toasts.messages(), QStringList{hint});
    EXPECT_EQ(preferences->getBool(LeaveHintController::key()), true);

    // Once per installation: a new screen, another capture, no hint.
    open(false, CaptureStage::recording);
    // The preferences were not replaced between the two openings, so the new screen finds the flag
    // the first one stored. This capture runs on the device, which shows that the flag covers both
    // kinds.
    publish(inStage(CaptureStage::transcribing));
    EXPECT_EQ(toasts.messages(), QStringList{hint});
}

TEST_F(CaptureRefusals, TheGpuHintShowsOnlyForOnDeviceSpeechOnTheProcessorWithAGpuListed)
{
    const QString hint = u"Enable GPU usage in the Settings menu for faster processing."_s;
    struct Case {
        const char *name;
        bool cloud;
        bool gpuListed;
        bool shown;
    };
    const Case cases[] = {
        {"cloud capture", true, true, false},
        {"no GPU listed", false, false, false},
        {"on the device with a GPU", false, true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The leave hint was seen long ago.
        preferences = std::make_shared<InMemoryPreferences>();
        // Otherwise the leave hint would appear at the same stage and mix with the toast under
        // test.
        preferences->setBool(LeaveHintController::key(), true);
        // A default entry will do, since it matters whether the list is empty and not what the GPU
        // is.
        gpus = c.gpuListed ? QList<AsrGpu>{AsrGpu{}} : QList<AsrGpu>{};
        ToastRecorder toasts;
        open(c.cloud, CaptureStage::recording);
        publish(inStage(CaptureStage::transcribing));
        EXPECT_EQ(toasts.messages(), c.shown ? QStringList{hint} : QStringList{});
        // The flag is stored only with a hint that was shown. A cloud capture must not use up the
        // one showing.
        EXPECT_EQ(preferences->getBool(AsrGpuHintController::key()).value_or(false), c.shown);
    }
    // Shown once: the same installation does not show it again.
    ToastRecorder toasts;
    // This relies on the order of the table: the last case showed the hint and left its store and
    // its listed GPU in the members.
    open(false, CaptureStage::recording);
    publish(inStage(CaptureStage::transcribing));
    EXPECT_TRUE(toasts.messages().isEmpty());
}
