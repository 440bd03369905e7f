/*
 * Exercises a controller that loads capture settings from a preference store, replaces stored
 * values it cannot use, and publishes and writes each change. Built directly over a store, the
 * controller has its loaded state as soon as the constructor returns. Built over a DeferredStore
 * source, it starts from defaults and reads once the event loop has run, so those tests act first,
 * call waitDelivered and then look at the result. Outcomes are checked in state() and, where
 * writing matters, in the raw keys of the store.
 */
#include "core/app/capture_settings_controller.h"
#include "platform/prefs/in_memory_preferences.h"
#include "support/qt_printers.h"
#include "support/sync_wait.h"

#include <QCoroTimer>

#include <gtest/gtest.h>

#include <chrono>

using namespace orvane;
using namespace Qt::Literals::StringLiterals;

namespace {

namespace Keys = CaptureSettingsKeys;

QString key(const char16_t *name)
{
    return QString::fromUtf16(name);
}

/// Hands out the store only after a turn of the event loop, as an opening store would.
class DeferredStore
{
public:
    explicit DeferredStore(Preferences &preferences)
        : m_preferences(preferences)
    {
    }

    CaptureSettingsController::PreferencesSource source()
    {
        // The returned function keeps a pointer to this object, so the DeferredStore has to
        // outlive any wait it started.
        return [this]() -> QCoro::Task<Preferences *> {
            co_await QCoro::sleepFor(std::chrono::milliseconds(5));
            // The flag rises just before the pointer is returned, so the tests rely on the reader
            // going on in the same turn of the event loop.
            m_delivered = true;
            co_return &m_preferences;
        };
    }
    /// Runs the event loop until the store has been handed out and read.
    bool waitDelivered()
    {
        return test::waitUntil([this] { return m_delivered; });
    }

private:
    Preferences &m_preferences;
    bool m_delivered = false;
};

} // namespace

TEST(CaptureSettings, StoredLengthsAreLimitedToTheirRanges)
{
    // The accepted ranges are 20 to 45 for a segment and 1800 to 21600 for a recording. A stored
    // 10 is raised to 20 and 100000 is lowered to 21600; the last row lies inside both ranges and
    // passes unchanged.
    const struct {
        qint64 segment;
        qint64 maxRecording;
        int expectedSegment;
        int expectedMaxRecording;
    } cases[] = {
        {10, 100000, 20, 21600},
        {60, 100, 45, 1800},
        {30, 3600, 30, 3600},
    };
    for (const auto &c : cases) {
        InMemoryPreferences store({{key(Keys::segmentSeconds), c.segment},
                                   {key(Keys::maxRecordingSeconds), c.maxRecording}});
        const CaptureSettingsController controller(store);
        EXPECT_EQ(controller.state().segmentSeconds, c.expectedSegment) << c.segment;
        EXPECT_EQ(controller.state().maxRecordingSeconds, c.expectedMaxRecording) << c.maxRecording;
    }
}

TEST(CaptureSettings, UnknownNamesReadAsAbsent)
{
    // Each value has the right type but an unknown name. "Prose" differs from the accepted "prose"
    // only in its capital, so names are matched with case.
    InMemoryPreferences store({{key(Keys::asrModel), u"huge"_s},
                               {key(Keys::gemmaBackend), u"tpu"_s},
                               {key(Keys::llmModel), u"gpt"_s},
                               {key(Keys::defaultStyle), u"Prose"_s}});
    const CaptureSettingsController controller(store);
    EXPECT_EQ(controller.state().asrModel, AsrModel::base);
    // A read that finds no usable backend gives gpu, although a controller still waiting for its
    // store reports cpu.
    EXPECT_EQ(controller.state().gemmaBackend, GemmaBackend::gpu);
    EXPECT_EQ(controller.state().selectedLlm, std::nullopt);
    EXPECT_EQ(controller.state().defaultStyle, NoteStyle::outline);
}

TEST(CaptureSettings, WhatTheSettersWriteIsReadBackNextRun)
{
    // No setter below touches these three, so they show that loaded values survive the later
    // writes.
    InMemoryPreferences store({{key(Keys::keepScreenOn), true},
                               {key(Keys::backupOverCellular), true},
                               {key(Keys::micPreference), u"usb"_s}});
    CaptureSettings written;
    {
        CaptureSettingsController controller(store);
        controller.setAsrModel(AsrModel::largeTurbo);
        controller.setBackend(GemmaBackend::cpu);
        controller.setAsrBackend(AsrBackend::gpu);
        controller.setAsrGpuDevice(1);
        controller.setSegmentSeconds(33);
        controller.setMaxRecordingSeconds(3600);
        controller.setDefaultStyle(NoteStyle::prose);
        controller.setStreamingPreview(false);
        controller.setKeepSourceAudio(false);
        controller.setCloudProcessingEnabled(true);
        controller.setCloudAsrMode(CloudAsrMode::accuracy);
        controller.setDetectSpeakers(true);
        controller.setCloudProseStrength(CloudProseStrength::high);
        controller.setGenerateSummaries(false);
        controller.setMicDevice(u"usb-1"_s, u"USB Mic"_s);
        controller.setSelectedLlm(LlmModel::minicpm);
        // The state is copied out because the controller ends with this block.
        written = controller.state();
    }
    EXPECT_TRUE(written.keepScreenOnWhileProcessing);
    EXPECT_EQ(written.micPreference, MicPreference::usb);
    // The raw name is checked too, since a round trip alone would pass with any spelling used both
    // ways.
    EXPECT_EQ(store.getString(key(Keys::asrModel)), u"largeTurbo"_s);

    const CaptureSettingsController nextRun(store);
    EXPECT_EQ(nextRun.state(), written);
    // Without this, two states that had both fallen back to defaults would also compare equal.
    EXPECT_NE(nextRun.state(), CaptureSettings());
}

TEST(CaptureSettings, EmptyStoreMovesTheLanguageModelToTheGpuOnceRead)
{
    InMemoryPreferences store;
    DeferredStore deferred(store);
    CaptureSettingsController controller(deferred.source());
    EXPECT_EQ(controller.state().gemmaBackend, GemmaBackend::cpu);
    ASSERT_TRUE(deferred.waitDelivered());
    EXPECT_EQ(controller.state().gemmaBackend, GemmaBackend::gpu);
    // The move to gpu came from the read, which does not count as a change made through a setter.
    EXPECT_FALSE(controller.touched());
}

TEST(CaptureSettings, ASetterBeforeTheReadKeepsStoredValuesOutForTheRun)
{
    InMemoryPreferences store({{key(Keys::segmentSeconds), 30},
                               {key(Keys::defaultStyle), u"prose"_s}});
    DeferredStore deferred(store);
    CaptureSettingsController controller(deferred.source());
    int published = 0;
    auto sub = controller.listen([&](const CaptureSettings &) { ++published; });

    controller.setAsrModel(AsrModel::small);
    ASSERT_TRUE(deferred.waitDelivered());

    // Everything but the model stays at its default, so neither the stored 30 nor "prose" is taken
    // over.
    CaptureSettings expected;
    expected.asrModel = AsrModel::small;
    EXPECT_EQ(controller.state(), expected);
    EXPECT_TRUE(controller.touched());
    // The setter accounts for the single call; the late read publishes nothing.
    EXPECT_EQ(published, 1);
    // The write waited for the store and landed; the stored values were left alone.
    EXPECT_EQ(store.getString(key(Keys::asrModel)), u"small"_s);
    EXPECT_EQ(store.getInt(key(Keys::segmentSeconds)), 30);
}

TEST(CaptureSettings, SettersPublishBeforeTheyWrite)
{
    InMemoryPreferences store;
    CaptureSettingsController controller(store);
    std::optional<qint64> storedWhenPublished;
    // The listener looks into the store while it is being notified, which shows what had been
    // written by that moment.
    auto sub = controller.listen([&](const CaptureSettings &settings) {
        EXPECT_EQ(settings.segmentSeconds, 45);
        storedWhenPublished = store.getInt(key(Keys::segmentSeconds));
    });

    // 60 is over the limit, so 45 is what gets published, stored and kept in the state.
    controller.setSegmentSeconds(60);
    EXPECT_EQ(storedWhenPublished, std::nullopt);
    EXPECT_EQ(store.getInt(key(Keys::segmentSeconds)), 45);
    EXPECT_EQ(controller.state().segmentSeconds, 45);
}

TEST(CaptureSettings, ClearingSettersRemoveTheirKeys)
{
    InMemoryPreferences store({{key(Keys::micDeviceId), u"a"_s},
                               {key(Keys::micDeviceLabel), u"A"_s},
                               {key(Keys::llmModel), u"e4b"_s},
                               {key(Keys::asrGpuDevice), 2}});
    CaptureSettingsController controller(store);
    // These make sure the values were loaded, so that their absence later is the work of the
    // setters.
    ASSERT_EQ(controller.state().micDeviceLabel, u"A"_s);
    ASSERT_EQ(controller.state().asrGpuDevice, 2);

    // Without an id the label is dropped as well: both keys go, and the label passed here is not
    // stored.
    controller.setMicDevice(std::nullopt, u"ignored"_s);
    controller.setSelectedLlm(std::nullopt);
    controller.setAsrGpuDevice(std::nullopt);

    EXPECT_TRUE(store.values().isEmpty()) << store.keys().join(u',').toStdString();
    // A controller reading the emptied store anew must agree with the one that cleared its values
    // in memory.
    EXPECT_EQ(controller.state(), CaptureSettingsController(store).state());
    EXPECT_EQ(controller.state().micDeviceLabel, std::nullopt);
}

TEST(CaptureSettings, AKeyOfTheWrongTypeAbandonsTheRead)
{
    // The number is stored as text. That one key stops the whole read, so the valid "prose" beside
    // it is not applied either.
    InMemoryPreferences store({{key(Keys::segmentSeconds), u"30"_s},
                               {key(Keys::defaultStyle), u"prose"_s}});
    const CaptureSettingsController controller(store);
    EXPECT_EQ(controller.state(), CaptureSettings());
}

TEST(CaptureSettings, AChangeMadeBeforeTheStoreOpensIsKeptEvenIfTheControllerIsGone)
{
    InMemoryPreferences store;
    DeferredStore deferred(store);
    {
        // The controller is destroyed while the store is still 5 ms from being handed out, so the
        // pending write has to finish without it.
        CaptureSettingsController controller(deferred.source());
        controller.setStreamingPreview(false);
    }
    ASSERT_TRUE(deferred.waitDelivered());
    // A missing key would fail here too, as an empty optional does not equal false.
    EXPECT_EQ(store.getBool(key(Keys::streamingPreview)), false);
}
