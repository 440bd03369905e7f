// Settings sync on the real account service: what goes up, when, and what a pulled blob does.

#include "account_test_support.h"

#include "core/app/capture_settings_provider.h"
#include "core/app/prompt_settings_controller.h"
#include "core/app/text_scale_controller.h"
#include "core/app/theme_mode_controller.h"
#include "core/sync/crypto/sync_crypto.h"
#include "core/sync/settings_sync.h"
#include "platform/time/fake_time.h"

#include <QCoreApplication>
#include <QElapsedTimer>

using namespace std::chrono_literals;
using namespace Qt::Literals::StringLiterals;

namespace orvane::test {
namespace {

// Signs up one device and keeps the settings key, so a test can read and write the stored blob
// without going through SettingsSync. SetUp does not build SettingsSync: a test first prepares
// local settings or a stored blob, then calls start(). Two clocks are in play: m_time drives the
// push delay and moves only through advance(), while settle() waits in real time for the service's
// answers.
class SettingsSyncTest : public AccountTest
{
protected:
    void SetUp() override
    {
        AccountTest::SetUp();
        startService();
        m_device = &device();
        signUp(*m_device, u"settings@example.com"_s, u"correct horse"_s);
        // Must follow signUp, because the data key is dereferenced without a check.
        m_key = SyncCrypto::hkdf(*m_device->account().dataKey(), SyncCrypto::kSettingsLabel);
    }
    void TearDown() override
    {
        // Cancelled first, then settled, so that answers still in flight land before the base
        // class tears down.
        m_kept.cancel();
        settle();
        AccountTest::TearDown();
    }

    ProviderContainer &container() { return m_device->container; }
    SettingsSync &sync() { return container().notifier(settingsSyncProvider); }
    /// Builds settings sync (which pulls at once: the account is signed in) and waits for that.
    void start()
    {
        // The callback has nothing to do. Listening builds the provider, and holding the
        // subscription keeps it listened to until TearDown.
        m_kept = container().listen(settingsSyncProvider, [](const std::monostate &) {});
        settle();
    }
    /// Lets answers in flight land.
    static void settle(int ms = 300)
    {
        // Measures real time, so settling does not bring a pending push any closer to its due
        // time.
        QElapsedTimer elapsed;
        elapsed.start();
        while (elapsed.elapsed() < ms)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }

    /// The blob stored on the account, opened; null when none is stored.
    Json storedBlob()
    {
        // Asks the service and not local state. An empty string counts as nothing stored, just
        // like a missing value.
        const std::optional<QString> stored = syncWait(m_device->account().getSettings());
        if (!stored || stored->isEmpty())
            return nullptr;
        // Throws when the blob was sealed with any other key, so reading it also checks which key
        // SettingsSync used.
        const QByteArray clear = SyncCrypto::open(QByteArray::fromBase64(stored->toLatin1()), m_key);
        return Json::parse(clear.toStdString());
    }
    /// Stores `blob` on the account as another device would.
    void storeBlob(const Json &blob)
    {
        const QByteArray box = SyncCrypto::seal(m_key, QByteArray::fromStdString(blob.dump()));
        // Goes straight to the account, so SettingsSync learns of the new blob only at its next
        // pull.
        syncWait(m_device->account().putSettings(QString::fromLatin1(box.toBase64())));
    }

    ScopedFakeTime m_time;

private:
    AccountDevice *m_device = nullptr;
    QByteArray m_key;
    Subscription m_kept;
};

TEST_F(SettingsSyncTest, AnEmptyAccountAtSignInReceivesTheLocalSettingsWithDefaultPromptsAsNull)
{
    // Both changes come before start(), so they travel in the first upload and not in a delayed
    // push.
    container().notifier(textScaleProvider).set(1.2);
    syncWait(container().notifier(promptSettingsProvider).set(PromptKind::prose, u"Write it as a letter."_s));
    // Nothing may be stored yet; otherwise the first pull would apply that blob instead of sending
    // the local settings up.
    ASSERT_TRUE(storedBlob().is_null());
    start();
    const Json blob = storedBlob();
    ASSERT_TRUE(blob.is_object());
    std::vector<std::string> keys;
    for (const auto &[key, value] : blob.items())
        keys.push_back(key);
    // The names are collected in the order of the blob, so this pins the order of the members
    // along with their presence.
    EXPECT_EQ(keys, (std::vector<std::string>{"v", "theme", "textScale", "asrModel", "segmentSeconds",
                                              "maxRecordingSeconds", "defaultStyle", "keepSourceAudio",
                                              "generateSummaries", "cloudProcessingEnabled", "cloudAsrMode",
                                              "detectSpeakers", "cloudProseStrength", "promptOutline", "promptProse",
                                              "promptSummary"}));
    EXPECT_EQ(blob["v"], 2);
    EXPECT_EQ(blob["textScale"], 1.2);
    EXPECT_EQ(blob["asrModel"], "base");
    // The outline prompt was never changed and goes up as null, while the changed prose prompt
    // carries its text. Another device can then use its own built-in prompt.
    EXPECT_TRUE(blob["promptOutline"].is_null());
    EXPECT_EQ(blob["promptProse"], "Write it as a letter.");
    EXPECT_TRUE(sync().pulled());
}

TEST_F(SettingsSyncTest, ChangesWithinASecondArePushedOnceTwoSecondsAfterTheLast)
{
    start();
    // Stored by start() itself: the account was empty, so the local settings went up at once.
    ASSERT_EQ(storedBlob()["theme"], "dark");
    auto &theme = container().notifier(themeModeProvider);
    theme.set(ThemeMode::light);
    m_time.advance(400ms);
    theme.set(ThemeMode::system);
    m_time.advance(400ms);
    theme.set(ThemeMode::light);
    // Three changes leave a single timer, because a new change replaces the pending push.
    EXPECT_EQ(m_time.timers().pendingCount(), 1);
    // The changes fall at 0, 400 and 800 ms, so the push is due at 2800. This step reaches 2700
    // and must show nothing, even after settle() gives an early push time to arrive; the next 100
    // ms bring it.
    m_time.advance(1900ms);
    settle();
    EXPECT_EQ(storedBlob()["theme"], "dark");
    m_time.advance(100ms);
    settle();
    EXPECT_EQ(storedBlob()["theme"], "light");
    EXPECT_EQ(m_time.timers().pendingCount(), 0);
}

TEST_F(SettingsSyncTest, PulledTextScaleIsClampedToTheScaleRange)
{
    start();
    // The range is 0.85 to 1.4: 2.0 comes down to the upper end, 0.5 goes up to the lower end and
    // 1.1 passes unchanged.
    for (const auto &[stored, applied] : {std::pair{2.0, 1.4}, std::pair{0.5, 0.85}, std::pair{1.1, 1.1}}) {
        storeBlob({{"v", 2}, {"textScale", stored}});
        syncWait(sync().pull());
        EXPECT_DOUBLE_EQ(container().read(textScaleProvider), applied) << stored;
    }
    // Applying is no local change: nothing is pushed back.
    EXPECT_EQ(m_time.timers().pendingCount(), 0);
}

TEST_F(SettingsSyncTest, ASpeechModelThatIsNotDownloadedIsNotChosenButTheRestApplies)
{
    start();
    ASSERT_EQ(container().read(captureSettingsProvider).asrModel, AsrModel::base);
    // The model is not downloaded on this device, so base stays. 30.7 is cut to 30, where rounding
    // would give 31.
    storeBlob({{"v", 2}, {"asrModel", "largeTurbo"}, {"segmentSeconds", 30.7}, {"cloudAsrMode", "accuracy"}});
    syncWait(sync().pull());
    const CaptureSettings capture = container().read(captureSettingsProvider);
    EXPECT_EQ(capture.asrModel, AsrModel::base);
    EXPECT_EQ(capture.segmentSeconds, 30);
    EXPECT_EQ(capture.cloudAsrMode, CloudAsrMode::accuracy);
    // Skipping the model does not count as a failed pull, so later changes can still be pushed.
    EXPECT_TRUE(sync().pulled());
}

TEST_F(SettingsSyncTest, AMemberOfTheWrongTypeStopsApplyingAndNothingIsPushedOverIt)
{
    // The order matters: the theme is applied before "textScale" fails on its text value, and
    // segmentSeconds comes after it and is never reached. What was applied before the failure is
    // not rolled back.
    const Json stored = {{"v", 2}, {"theme", "light"}, {"textScale", "big"}, {"segmentSeconds", 30}};
    storeBlob(stored);
    start();
    EXPECT_EQ(container().read(themeModeProvider), ThemeMode::light);
    EXPECT_NE(container().read(captureSettingsProvider).segmentSeconds, 30);
    // A pull that fails leaves this false, and a push needs a completed pull first.
    EXPECT_FALSE(sync().pulled());

    // A change pulls again first, fails the same way, and so pushes nothing.
    container().notifier(textScaleProvider).set(1.3);
    m_time.advance(SettingsSync::kPushDelay);
    settle();
    // The whole blob is compared, so the local 1.3 must not have replaced even the unusable "big".
    EXPECT_EQ(storedBlob(), stored);
}

TEST_F(SettingsSyncTest, PromptsApplyFromVersionTwoAndNullRestoresTheBuiltInPrompt)
{
    start();
    auto &prompts = container().notifier(promptSettingsProvider);
    syncWait(prompts.set(PromptKind::outline, u"My outline."_s));

    // Without "v" the prompts in the blob are skipped: the user's own outline survives the null,
    // and the summary stays built in.
    storeBlob({{"theme", "light"}, {"promptOutline", nullptr}, {"promptSummary", "Ignored without v."}});
    syncWait(sync().pull());
    settle(50);
    EXPECT_EQ(container().read(promptSettingsProvider).promptOutline, u"My outline."_s);
    EXPECT_EQ(container().read(promptSettingsProvider).promptSummary,
              PromptSettingsController::defaultFor(PromptKind::summary));

    // Null brings back the built-in outline. The number in promptProse is tolerated, unlike the
    // wrong type for textScale: the built-in prose prompt stays, the summary after it still
    // applies and the pull counts as done.
    storeBlob({{"v", 2}, {"promptOutline", nullptr}, {"promptProse", 42}, {"promptSummary", "Three bullets."}});
    syncWait(sync().pull());
    settle(50);
    const PromptSettings now = container().read(promptSettingsProvider);
    EXPECT_EQ(now.promptOutline, PromptSettingsController::defaultFor(PromptKind::outline));
    EXPECT_EQ(now.promptProse, PromptSettingsController::defaultFor(PromptKind::prose));
    EXPECT_EQ(now.promptSummary, u"Three bullets."_s);
    EXPECT_TRUE(sync().pulled());
}

} // namespace
} // namespace orvane::test
