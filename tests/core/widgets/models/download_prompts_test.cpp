// The first-run offer to download the models, the question before a single model's download and
// the question before a language-model download stops: their texts, sizes and what each answer
// does.

#include "core/widgets/models/asr_model_download_prompt.h"
#include "core/widgets/models/model_download_prompt.h"

#include "core/app/capture_settings_provider.h"
#include "core/app/model_download_controller.h"
#include "core/app/preferences_provider.h"
#include "core/pipeline/model_providers.h"
#include "core/widgets/toast_service.h"
#include "platform/prefs/in_memory_preferences.h"

#include "support/model_test_bed.h"
#include "support/sync_wait.h"
#include "support/temp_dir_fixture.h"
#include "support/ui/fake_prompts.h"
#include "support/ui/toast_recorder.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

using namespace orvane;
using namespace Qt::Literals::StringLiterals;
using orvane::test::syncWait;

namespace {

// Joins a real download controller to scripted prompts and a toast recorder. A test queues an
// answer, runs a prompt to its end with syncWait, and then looks at the question that was asked,
// the toasts and the controller's state.
class DownloadPrompts : public orvane::test::TempDirTest
{
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        bed = std::make_unique<test::ModelTestBed>(dir());
        container = std::make_unique<ProviderContainer>(std::vector<Override>{
            preferencesProvider.overrideWithValue(std::make_shared<InMemoryPreferences>()),
            modelEnvironmentProvider.overrideWithValue(bed->environment()),
            promptsProvider.overrideWithValue(std::shared_ptr<Prompts>(prompts)),
        });
        // Loads the settings first, because the size named in the offer depends on the selected
        // model.
        static_cast<void>(container->read(captureSettingsProvider));
        QCoreApplication::processEvents();
        // The QML engine makes this call for items it creates; this service is created in C++, so
        // the fixture makes it.
        toastHost.componentComplete();
    }
    void TearDown() override
    {
        // The container goes first, since it was given the bed's environment.
        container.reset();
        bed.reset();
    }
    ModelDownloadController &controller() { return container->notifier(modelDownloadControllerProvider); }
    // Returns the state at the time of the call, so it has to be called again after each step.
    ModelDownloadState state() { return container->read(modelDownloadControllerProvider); }

    ToastService toastHost;
    test::ToastRecorder toasts;
    std::unique_ptr<test::ModelTestBed> bed;
    std::shared_ptr<test::FakePrompts> prompts = std::make_shared<test::FakePrompts>();
    std::unique_ptr<ProviderContainer> container;
};

TEST_F(DownloadPrompts, TheFirstRunOfferNamesTheSizeOfTheModelInEffectWhenItOpens)
{
    struct Case {
        std::optional<LlmModel> selected;
        QString size;
    };
    // With no selection the default model counts, at 2.6 GB; with e4b selected the offer names 3.8
    // GB.
    const Case cases[] = {{std::nullopt, u"about 2.6 GB"_s}, {LlmModel::e4b, u"about 3.8 GB"_s}};
    for (const Case &c : cases) {
        // The selection changes between two openings in the same container, so a size worked out
        // once and kept would fail the second case.
        container->notifier(captureSettingsProvider).controller().setSelectedLlm(c.selected);
        QCoreApplication::processEvents();
        syncWait(showModelDownloadPrompt(*container));
        // The recorder keeps the questions of earlier rounds, so the newest is the last.
        const ConfirmPrompt asked = prompts->confirms().last();
        EXPECT_EQ(asked.title, u"Set up on-device AI"_s);
        EXPECT_EQ(asked.message,
                  u"Orvane can transcribe and organize your voice notes entirely on your device — nothing is "
                  "uploaded by default. This needs a one-time download of "_s
                      + c.size + u" to fetch the necessary models. Wi-Fi recommended."_s);
        EXPECT_EQ(asked.confirmLabel, u"Download"_s);
        EXPECT_EQ(asked.cancelLabel, u"Not now"_s);
        EXPECT_FALSE(asked.destructive);
    }
}

TEST_F(DownloadPrompts, NotNowPointsToSettingsDownloadFetchesEverythingAndDismissingStartsNothing)
{
    // An answer has three values: false is the "Not now" button, true is "Download" and an empty
    // optional is a dismissal. Of the two refusals, the button alone brings up the toast.
    prompts->answerConfirm(false);
    syncWait(showModelDownloadPrompt(*container));
    EXPECT_EQ(toasts.messages(), QStringList{u"You can download the models anytime from Settings."_s});
    EXPECT_EQ(state(), ModelDownloadState());

    // Removes the toast of the first answer, or the check for silence after a dismissal would
    // fail.
    toasts.clear();
    prompts->answerConfirm(std::nullopt); // a tap on the barrier
    syncWait(showModelDownloadPrompt(*container));
    EXPECT_TRUE(toasts.messages().isEmpty());
    EXPECT_FALSE(controller().isRunning());
    // Looks in the bed's record of calls as well, because a download that started and ended
    // quickly would leave isRunning() false.
    EXPECT_TRUE(bed->calls.filter(u"download "_s).isEmpty());

    // With the gate closed the download cannot finish, yet syncWait returns below: the prompt
    // starts the download and does not wait for it.
    bed->downloadGate = std::make_shared<Completion>();
    prompts->answerConfirm(true);
    syncWait(showModelDownloadPrompt(*container));
    EXPECT_EQ(state().status, ModelDownloadStatus::downloading);
    EXPECT_FALSE(state().isCancellable()) << "all models, not the stoppable language-model download";
    // Lets the held download finish; the models count as available once the controller has
    // stopped.
    bed->openDownloadGate();
    ASSERT_TRUE(test::waitUntil([&] { return !controller().isRunning(); }));
    EXPECT_TRUE(syncWait(container->readFuture(modelsAvailableProvider)));
}

TEST_F(DownloadPrompts, OnlyAConfirmedStopCancelsTheLanguageModelDownload)
{
    // Keeps the download running through all three questions, so the first two refusals are tried
    // on a download that could still be stopped.
    bed->downloadGate = std::make_shared<Completion>();
    container->notifier(captureSettingsProvider).controller().setSelectedLlm(LlmModel::e4b);
    QCoreApplication::processEvents();
    // No model was selected before e4b, so the previous selection is passed as none.
    controller().downloadLanguageModel(std::nullopt);

    // A dismissal and an explicit no are both refusals. The final count of 3 shows that they were
    // really asked and that the third call asked again.
    for (const std::optional<bool> answer : {std::optional<bool>(), std::optional<bool>(false)}) {
        prompts->answerConfirm(answer);
        syncWait(confirmCancelModelDownload(*container));
    }
    prompts->answerConfirm(true);
    syncWait(confirmCancelModelDownload(*container));
    const ConfirmPrompt asked = prompts->confirms().last();
    EXPECT_EQ(asked.title, u"Stop the download?"_s);
    EXPECT_EQ(asked.message, u"Cancel downloading the language model? Your previously selected model stays in use. "
                             "You can start this download again anytime."_s);
    EXPECT_EQ(asked.confirmLabel, u"Stop download"_s);
    EXPECT_FALSE(asked.destructive);

    // The confirmed stop takes effect once the held download can go on, so the final state is read
    // after the controller has ended.
    bed->openDownloadGate();
    ASSERT_TRUE(test::waitUntil([&] { return !controller().isRunning(); }));
    EXPECT_EQ(state().status, ModelDownloadStatus::canceled);
    EXPECT_EQ(prompts->confirms().size(), 3);
}

TEST_F(DownloadPrompts, TheSingleModelQuestionAnswersNoneWhenDismissed)
{
    prompts->answerConfirm(std::nullopt);
    // A dismissal comes back as an empty optional and not as false, so a caller can tell it from
    // "Not now".
    EXPECT_EQ(syncWait(showAsrModelDownloadPrompt(*container, u"Body"_s, u"Title"_s)), std::nullopt);
    prompts->answerConfirm(true);
    EXPECT_EQ(syncWait(showAsrModelDownloadPrompt(*container, u"Body"_s, u"Title"_s)), true);
    // Title and body come from the caller, while the button labels are the prompt's own and match
    // those of the first-run offer.
    EXPECT_EQ(prompts->confirms().last().cancelLabel, u"Not now"_s);
    EXPECT_EQ(prompts->confirms().last().confirmLabel, u"Download"_s);
}

} // namespace
