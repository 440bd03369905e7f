// The capture settings page: the recording-limit durations, the microphone row and picker marks
// (a chosen microphone that is no longer listed marks nothing), the values shown and written
// through the capture settings, and the live transcript whose speech model is missing: the row
// shows Off, turning it on asks to download the model and changes nothing until the download has
// put the model in place.

#include "features/settings/settings_capture_model.h"

#include "core/app/capture_settings_provider.h"
#include "core/app/mic_input.h"
#include "core/app/model_download_controller.h"
#include "core/app/preferences_provider.h"
#include "core/pipeline/model_providers.h"
#include "core/widgets/prompts.h"
#include "platform/prefs/in_memory_preferences.h"
#include "router/pane_layout.h"
#include "router/pane_state.h"
#include "router/router.h"

#include "support/model_test_bed.h"
#include "support/sync_wait.h"
#include "support/temp_dir_fixture.h"
#include "support/ui/fake_prompts.h"
#include "support/ui/recording_router.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace orvane::test {
namespace {

using Panes = QList<SettingsPane>;

// The text is built from whole hours and whole minutes, and leftover seconds are dropped. A zero
// part is left out, so 7200 reads "2h" and 1800 reads "30m", except that a length under one minute
// still needs something to show: 59 gives "0m".
TEST(SettingsCapture, RecordingLimitDurations)
{
    const struct {
        int seconds;
        QString text;
    } cases[] = {
        {1800, u"30m"_s}, {3600, u"1h"_s},  {5400, u"1h 30m"_s}, {7200, u"2h"_s},
        {21600, u"6h"_s}, {3660, u"1h 1m"_s}, {59, u"0m"_s},     {9000, u"2h 30m"_s},
    };
    for (const auto &c : cases)
        EXPECT_EQ(SettingsCaptureModel::durationText(c.seconds), c.text) << c.seconds;
}

// The row's subtitle comes from the settings alone, while the picker's marks compare the stored id
// with the devices listed now. That is why the unplugged "desk-7" still shows its stored label on
// the row but marks no entry.
TEST(SettingsCapture, MicrophoneRowAndPickerMarks)
{
    // Both labels need tidying before display: the first is trimmed to "USB Mic", and the second
    // is nothing but whitespace, so the picker falls back to "Microphone".
    const QList<InputDevice> devices{{u"usb-1"_s, u"  USB Mic  "_s, InputDeviceType::usb},
                                     {u"blank"_s, u" \t"_s, InputDeviceType::unknown}};
    // Id and label are set separately, which allows the last case: a chosen id with no stored
    // label.
    const auto chosen = [](std::optional<QString> id, std::optional<QString> label) {
        CaptureSettings settings;
        settings.micDeviceId = std::move(id);
        settings.micDeviceLabel = std::move(label);
        return settings;
    };
    const struct {
        const char *name;
        CaptureSettings settings;
        QString subtitle;
        // One flag per menu entry in menu order: System default, then "usb-1", then "blank".
        QList<bool> marks;
    } cases[] = {
        {"system default", chosen(std::nullopt, std::nullopt),
         u"System default. Choose which input device to record from."_s, {true, false, false}},
        {"a listed microphone", chosen(u"usb-1"_s, u"  USB Mic  "_s), u"USB Mic"_s, {false, true, false}},
        {"unplugged", chosen(u"desk-7"_s, u"Desk microphone"_s), u"Desk microphone"_s, {false, false, false}},
        {"a blank label", chosen(u"blank"_s, u"   "_s), u"Selected input"_s, {false, false, true}},
        {"no label", chosen(u"desk-7"_s, std::nullopt), u"Selected input"_s, {false, false, false}},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(SettingsCaptureModel::micSubtitleFor(c.settings), c.subtitle) << c.name;
        const QList<SheetMenuItem> items = SettingsCaptureModel::micMenuItems(devices, c.settings);
        // This has to stop the test on failure, because the checks below index entries up to 2.
        ASSERT_EQ(items.size(), 3);
        QList<bool> marks;
        for (const SheetMenuItem &item : items)
            marks.append(item.selected);
        // Comparing the whole list catches a second marked entry as well as a missing one.
        EXPECT_EQ(marks, c.marks) << c.name;
        EXPECT_EQ(items.at(0).label, u"System default"_s);
        EXPECT_EQ(items.at(0).icon, u"mic"_s);
        EXPECT_EQ(items.at(1).label, u"USB Mic"_s);
        EXPECT_EQ(items.at(1).icon, u"waveform"_s);
        EXPECT_EQ(items.at(2).label, u"Microphone"_s) << "a blank device name";
    }
}

// Runs the page model on a provider container whose preferences, prompts, router, model
// environment and device list are test doubles. Tests seed the preferences and devices first, then
// call open(), then inspect the doubles the fixture still shares with the container.
class SettingsCaptureModelTest : public TempDirTest
{
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        bed = std::make_unique<ModelTestBed>(path(u"models"_s));
        // The device lister captures the fixture and reads its device list at the time of the
        // call, so a test can change the list after the container is built.
        container = std::make_unique<ProviderContainer>(std::vector<Override>{
            preferencesProvider.overrideWithValue(std::shared_ptr<Preferences>(preferences)),
            promptsProvider.overrideWithValue(std::shared_ptr<Prompts>(prompts)),
            routerProvider.overrideWithValue(std::shared_ptr<Router>(router)),
            modelEnvironmentProvider.overrideWithValue(bed->environment()),
            inputDeviceListerProvider.overrideWithValue(InputDeviceLister([this] { return devices; })),
        });
        // At a width of 1000 pages open as panes; the pane test drops to 700 to get a pushed route
        // instead.
        container->notifier(windowWidthProvider).setState(1000);
    }
    void TearDown() override
    {
        // Released in the reverse order of creation: the model was started on the container, and
        // the container was given the environment of the test bed.
        model.reset();
        container.reset();
        bed.reset();
        TempDirTest::TearDown();
    }
    /// A started model once the stored settings and the model check are in.
    SettingsCaptureModel &open()
    {
        model = std::make_unique<SettingsCaptureModel>();
        model->start(*container);
        // Both the model check and the preferences load asynchronously, so a test that read the
        // page straight away could see loading values. EXPECT is used since a function returning a
        // reference can't contain an ASSERT.
        EXPECT_TRUE(waitUntil([&] {
            return !container->read(transcriptModelsAvailableProvider).isLoading()
                   && container->read(preferencesProvider).hasValue();
        }));
        // Runs events still queued when the wait ended, so that their effects are in before the
        // test looks at the page.
        QCoreApplication::processEvents();
        return *model;
    }
    CaptureSettings settings() { return container->read(captureSettingsProvider); }

    std::shared_ptr<InMemoryPreferences> preferences = std::make_shared<InMemoryPreferences>();
    std::shared_ptr<FakePrompts> prompts = std::make_shared<FakePrompts>();
    std::shared_ptr<RecordingRouter> router = std::make_shared<RecordingRouter>(u"/settings"_s);
    QList<InputDevice> devices;
    std::unique_ptr<ModelTestBed> bed;
    std::unique_ptr<ProviderContainer> container;
    std::unique_ptr<SettingsCaptureModel> model;
};

// Covers both directions: stored values reach the page, and each setter changes the page and the
// preferences. Summaries and source audio have nothing stored at first, so their index 1 is the
// default.
TEST_F(SettingsCaptureModelTest, ShowsTheStoredValuesAndWritesEachChange)
{
    preferences->setInt(u"capture_segment_seconds"_s, 30);
    preferences->setInt(u"capture_max_recording_seconds"_s, 5400);
    preferences->setString(u"capture_default_style"_s, u"prose"_s);
    SettingsCaptureModel &page = open();
    ASSERT_TRUE(waitUntil([&] { return page.segmentText() == u"30s"_s; }));
    EXPECT_EQ(page.maxRecordingText(), u"1h 30m"_s);
    // Index 1 stands for the stored "prose"; index 0, set further down, is stored as "outline".
    EXPECT_EQ(page.styleIndex(), 1);
    EXPECT_EQ(page.summariesIndex(), 1);
    EXPECT_EQ(page.keepAudioIndex(), 1);

    // The setters take fractional values and round them to whole seconds. Here 45.000000001
    // becomes 45, and below 7199.6 becomes 7200, shown as "2h"; cutting off the fraction would
    // give 7199 and "1h 59m".
    page.setSegmentSeconds(45.000000001);
    EXPECT_EQ(page.segmentText(), u"45s"_s);
    page.setMaxRecordingSeconds(7199.6);
    EXPECT_EQ(page.maxRecordingText(), u"2h"_s);
    page.setStyleIndex(0);
    page.setSummariesIndex(0);
    page.setKeepAudioIndex(0);
    // Source audio is the last setting changed, so the test waits for its write and then checks
    // the earlier ones without further waiting.
    ASSERT_TRUE(waitUntil([&] { return preferences->getBool(u"capture_keep_source_audio"_s) == false; }));
    EXPECT_EQ(preferences->getInt(u"capture_segment_seconds"_s), 45);
    EXPECT_EQ(preferences->getInt(u"capture_max_recording_seconds"_s), 7200);
    EXPECT_EQ(preferences->getString(u"capture_default_style"_s), u"outline"_s);
    EXPECT_EQ(preferences->getBool(u"capture_generate_summaries"_s), false);
    EXPECT_EQ(page.styleIndex(), 0);
    EXPECT_EQ(page.summariesIndex(), 0);
}

TEST_F(SettingsCaptureModelTest, LiveTranscriptWithoutItsModelAsksAndChangesNothingUntilDownloaded)
{
    SettingsCaptureModel &page = open();
    // The setting is on with nothing stored, yet the control shows 0. The shown index depends on
    // both the setting and the presence of the model.
    ASSERT_TRUE(settings().streamingPreview);
    EXPECT_EQ(page.liveTranscriptIndex(), 0) << "on, but the model is missing";

    // The answer serves one confirmation only. The second attempt below has none prepared and so
    // counts as dismissed, which must have the same outcome as "Not now".
    prompts->answerConfirm(false);
    syncWait(page.chooseLiveTranscript(1));
    ASSERT_EQ(prompts->confirms().size(), 1);
    const ConfirmPrompt &asked = prompts->confirms().at(0);
    EXPECT_EQ(asked.title, u"Download the transcription model?"_s);
    EXPECT_EQ(asked.message, u"The live transcript runs on-device. This requires the transcription model, a one-time "
                             "about 150 MB download."_s);
    EXPECT_EQ(asked.confirmLabel, u"Download"_s);
    EXPECT_EQ(asked.cancelLabel, u"Not now"_s);
    EXPECT_FALSE(asked.destructive);
    syncWait(page.chooseLiveTranscript(1)); // dismissed by a tap outside
    EXPECT_EQ(prompts->confirms().size(), 2);
    EXPECT_TRUE(bed->calls.isEmpty()) << "nothing starts without Download";
    // The index can't prove this by itself, since it reads 0 whenever the model is missing. An
    // absent key shows that declining wrote nothing, not even false.
    EXPECT_FALSE(preferences->containsKey(u"capture_streaming_preview"_s)) << "the setting is untouched";
    EXPECT_EQ(page.liveTranscriptIndex(), 0);

    prompts->answerConfirm(true);
    syncWait(page.chooseLiveTranscript(1));
    ASSERT_TRUE(waitUntil([&] { return page.liveTranscriptIndex() == 1; }));
    EXPECT_TRUE(bed->calls.join(u' ').contains(u"download"_s)) << bed->calls.join(u", ").toStdString();
    EXPECT_TRUE(QFile::exists(ModelTestBed::speechModelPath(u"base"_s)));

    // With the model present the control switches straight away.
    syncWait(page.chooseLiveTranscript(0));
    EXPECT_EQ(page.liveTranscriptIndex(), 0);
    syncWait(page.chooseLiveTranscript(1));
    EXPECT_EQ(page.liveTranscriptIndex(), 1);
    // Two refused questions and one accepted; switching off and on again with the model in place
    // added none.
    EXPECT_EQ(prompts->confirms().size(), 3);
    ASSERT_TRUE(waitUntil([&] { return preferences->getBool(u"capture_streaming_preview"_s) == true; }));
}

TEST_F(SettingsCaptureModelTest, MicrophonePickerChoosesAsListedAndSystemDefaultClears)
{
    devices = {{u"usb-1"_s, u"  USB Mic  "_s, InputDeviceType::usb}, {u"bt-2"_s, u"Headset"_s, InputDeviceType::bluetoothLe}};
    SettingsCaptureModel &page = open();
    // The fake picks by the label shown, which is trimmed, while the settings keep the label with
    // its spaces.
    prompts->chooseMenuItem(u"USB Mic"_s);
    syncWait(page.runMicPicker(nullptr, false));
    ASSERT_EQ(prompts->menus().size(), 1);
    EXPECT_EQ(prompts->menus().at(0).items.size(), 3);
    EXPECT_EQ(settings().micDeviceId, u"usb-1"_s);
    EXPECT_EQ(settings().micDeviceLabel, u"  USB Mic  "_s) << "stored as listed";
    EXPECT_EQ(page.micSubtitle(), u"USB Mic"_s);

    // Emptying the list isn't enough on its own: the provider must be invalidated so that the next
    // picker asks the lister again instead of showing the two earlier devices.
    devices.clear();
    container->invalidate(inputDevicesProvider);
    prompts->chooseMenuItem(u"System default"_s);
    syncWait(page.runMicPicker(nullptr, false));
    ASSERT_EQ(prompts->menus().size(), 2);
    EXPECT_EQ(prompts->menus().at(1).items.size(), 1);
    // System default is the only entry left but stays unmarked, because the id "usb-1" is still
    // stored until this choice clears it.
    EXPECT_FALSE(prompts->menus().at(1).items.at(0).selected) << "the chosen microphone is not listed any more";
    EXPECT_EQ(settings().micDeviceId, std::nullopt);
    EXPECT_EQ(settings().micDeviceLabel, std::nullopt);
    EXPECT_EQ(page.micSubtitle(), u"System default. Choose which input device to record from."_s);
}

TEST_F(SettingsCaptureModelTest, ModelPromptsOpenAboveTheCapturePane)
{
    SettingsCaptureModel &page = open();
    container->notifier(settingsPaneProvider).open(SettingsPane::capture);
    page.openPrompts();
    ASSERT_TRUE(waitUntil([&] {
        return container->read(settingsPaneProvider) == Panes{SettingsPane::capture, SettingsPane::prompts};
    }));
    container->notifier(windowWidthProvider).setState(700);
    page.openPrompts();
    // A single recorded call also shows that the first openPrompts(), made at width 1000, went to
    // the pane stack and pushed no route.
    EXPECT_EQ(router->calls(), QStringList{u"push /settings/prompts"_s});
}

} // namespace
} // namespace orvane::test
