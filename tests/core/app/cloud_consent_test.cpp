/*
 * Checks how consent to cloud processing is asked for, remembered and read back, and how the
 * separate offer to turn it on behaves. The fixture puts a JSON file store and scripted prompts
 * into a ProviderContainer, and the functions under test find both through its providers. A test
 * queues the dialog answers first, runs the call to its end with syncWait, then looks at the
 * recorded prompts and at the file. Two tests build a container of their own, one with a store
 * that opens late and one with a store that fails to open.
 */
#include "core/app/cloud_consent.h"

#include "platform/async/completion.h"
#include "platform/prefs/json_file_preferences.h"
#include "support/qt_printers.h"
#include "support/sync_wait.h"
#include "support/temp_dir_fixture.h"
#include "support/ui/fake_prompts.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace orvane;
using namespace orvane::test;
using namespace Qt::Literals::StringLiterals;

namespace {

// The dialog text is compared as a whole, so any change to its wording has to be made here as
// well.
const QString kConsentMessage =
    u"Cloud processing uploads the audio you capture to our servers, where Microsoft Azure AI services transcribe it "
    u"and structure your note. Your audio is processed in our private Azure environment and discarded immediately. "
    u"It is never stored, never used to train AI models, and never used for anything beyond generating your note. "
    u"Your synced notes stay end-to-end encrypted."_s;

QCoro::Task<std::shared_ptr<Preferences>> failToOpen(Ref &)
{
    throw std::runtime_error("no support folder");
    // This line is not reached, but a co_return is what makes the function a coroutine. The
    // exception is therefore kept in the task and thrown to whoever awaits it, not out of the call
    // itself.
    co_return std::shared_ptr<Preferences>();
}

// Both pointers are taken by value, so the suspended coroutine shares ownership of them until the
// test completes the wait.
QCoro::Task<std::shared_ptr<Preferences>> openWhenReleased(std::shared_ptr<Completion> opened,
                                                           std::shared_ptr<JsonFilePreferences> store)
{
    auto waiting = Completion::wait(opened);
    co_await std::move(waiting);
    co_return std::shared_ptr<Preferences>(store);
}

/// How a notifier asks: through its Ref.
const auto consentedThroughRef =
    FutureProvider<bool>(u"consentedThroughRef"_s, [](Ref &ref) -> QCoro::Task<bool> {
        auto reading = cloudConsented(ref);
        const bool consented = co_await std::move(reading);
        co_return consented;
    });

class CloudConsent : public TempDirTest
{
protected:
    void SetUp() override
    {
        // The base class goes first because file() needs the temporary folder.
        TempDirTest::SetUp();
        m_store = std::make_shared<JsonFilePreferences>(file());
        m_container = std::make_unique<ProviderContainer>(std::vector<Override>{
            preferencesProvider.overrideWithValue(std::shared_ptr<Preferences>(m_store)),
            promptsProvider.overrideWithValue(std::shared_ptr<Prompts>(m_prompts)),
        });
    }

    QString file() const { return path(u"preferences.json"_s); }
    /// The flag as the next run reads it from the file.
    std::optional<bool> stored(const char16_t *key) const
    {
        // A new store object is built for each call, so a value held only in the memory of m_store
        // would not be seen. A key that was not written gives nullopt.
        return JsonFilePreferences(file()).getBool(QString::fromUtf16(key));
    }

    std::shared_ptr<FakePrompts> m_prompts = std::make_shared<FakePrompts>();
    std::shared_ptr<JsonFilePreferences> m_store;
    std::unique_ptr<ProviderContainer> m_container;
    // Stands for the screen that asks; it lives as long as the test, unlike the one destroyed on
    // purpose further down.
    QObject m_screen;
};

} // namespace

TEST_F(CloudConsent, AConfirmedDialogIsStoredAndNeverAskedAgain)
{
    EXPECT_FALSE(syncWait(cloudConsented(*m_container)));
    m_prompts->answerConfirm(true);
    EXPECT_TRUE(syncWait(ensureCloudConsent(*m_container, &m_screen)));

    ASSERT_EQ(m_prompts->confirms().size(), 1);
    const ConfirmPrompt &asked = m_prompts->confirms().at(0);
    EXPECT_EQ(asked.title, u"Enable cloud processing?"_s);
    EXPECT_EQ(asked.message, kConsentMessage);
    EXPECT_EQ(asked.confirmLabel, u"Enable"_s);
    EXPECT_EQ(asked.cancelLabel, u"Cancel"_s);
    EXPECT_FALSE(asked.destructive);
    EXPECT_EQ(stored(CloudConsentKeys::consented), true);

    // No second answer is queued: this call has to succeed from the stored consent, and the count
    // of prompts below stays at one.
    EXPECT_TRUE(syncWait(ensureCloudConsent(*m_container, &m_screen)));
    EXPECT_TRUE(syncWait(m_container->readFuture(consentedThroughRef)));
    EXPECT_EQ(m_prompts->confirms().size(), 1);
}

TEST_F(CloudConsent, ACancelledOrDismissedDialogStoresNothingAndTheNextCallAsksAgain)
{
    // Cancelling answers false and dismissing answers nothing. Both refuse this call.
    const std::optional<bool> answers[] = {false, std::nullopt};
    for (const auto &answer : answers) {
        SCOPED_TRACE(answer ? "cancelled" : "dismissed");
        m_prompts->answerConfirm(answer);
        EXPECT_FALSE(syncWait(ensureCloudConsent(*m_container, &m_screen)));
        // The key must be absent, not false: a refusal is not recorded, which is why the second
        // round asks again.
        EXPECT_FALSE(stored(CloudConsentKeys::consented).has_value());
    }
    EXPECT_EQ(m_prompts->confirms().size(), 2);
    EXPECT_FALSE(syncWait(cloudConsented(*m_container)));
}

TEST_F(CloudConsent, AScreenThatIsGoneByTheTimeTheConsentIsReadIsAskedNothing)
{
    auto opened = std::make_shared<Completion>();
    ProviderContainer slow({
        preferencesProvider.overrideWith([opened, store = m_store](Ref &) { return openWhenReleased(opened, store); }),
        promptsProvider.overrideWithValue(std::shared_ptr<Prompts>(m_prompts)),
    });
    // Both answers would agree, so a dialog shown by mistake would turn the results below into
    // true.
    m_prompts->answerConfirm(true);
    m_prompts->answerConfirm(true);
    auto screen = std::make_unique<QObject>();
    // The call stops at the store, which is not open yet. The screen is destroyed during that
    // wait, and only then is the store released.
    auto asking = ensureCloudConsent(slow, screen.get());
    screen.reset();
    opened->complete();
    EXPECT_FALSE(syncWait(std::move(asking)));
    // The offer treats a null screen the same way: it returns false and shows no dialog.
    EXPECT_FALSE(syncWait(offerCloudProcessing(slow, nullptr)));
    EXPECT_TRUE(m_prompts->confirms().isEmpty());
    EXPECT_FALSE(stored(CloudConsentKeys::consented).has_value());
}

TEST_F(CloudConsent, TheOfferIsMarkedOnceAndStoresNoConsentItself)
{
    // That the offer was shown is a flag of its own, kept apart from the consent.
    EXPECT_FALSE(syncWait(cloudOfferShown(*m_container)));
    syncWait(setCloudOfferShown(*m_container));
    EXPECT_TRUE(syncWait(cloudOfferShown(*m_container)));
    EXPECT_EQ(stored(CloudConsentKeys::offerShown), true);

    m_prompts->answerConfirm(true);
    // The offer only reports the answer: true when confirmed, false when dismissed.
    EXPECT_TRUE(syncWait(offerCloudProcessing(*m_container, &m_screen)));
    m_prompts->answerConfirm(std::nullopt);
    EXPECT_FALSE(syncWait(offerCloudProcessing(*m_container, &m_screen)));
    ASSERT_EQ(m_prompts->confirms().size(), 2);
    const ConfirmPrompt &offered = m_prompts->confirms().at(0);
    EXPECT_EQ(offered.title, u"Turn on cloud processing?"_s);
    EXPECT_EQ(offered.confirmLabel, u"Turn on"_s);
    EXPECT_EQ(offered.cancelLabel, u"Cancel"_s);
    EXPECT_FALSE(offered.destructive);
    EXPECT_TRUE(offered.message.contains(u"Settings"_s));
    // One offer was accepted, yet consent is still missing. It takes the separate setter below to
    // store it.
    EXPECT_FALSE(syncWait(cloudConsented(*m_container)));

    syncWait(setCloudConsented(*m_container));
    EXPECT_EQ(stored(CloudConsentKeys::consented), true);
}

TEST_F(CloudConsent, AStoreThatCannotBeReadMeansNoConsentAndAnOfferAlreadyShown)
{
    ProviderContainer broken({
        preferencesProvider.overrideWith(&failToOpen),
        promptsProvider.overrideWithValue(std::shared_ptr<Prompts>(m_prompts)),
    });
    // The two flags fall back in opposite directions: consent reads as not given, the offer as
    // already shown. Both setters swallow the failure.
    EXPECT_FALSE(syncWait(cloudConsented(broken)));
    EXPECT_TRUE(syncWait(cloudOfferShown(broken)));
    EXPECT_NO_THROW(syncWait(setCloudConsented(broken)));
    EXPECT_NO_THROW(syncWait(setCloudOfferShown(broken)));

    // The user can still agree for this capture; it cannot be remembered.
    m_prompts->answerConfirm(true);
    EXPECT_TRUE(syncWait(ensureCloudConsent(broken, &m_screen)));
    // The agreement held for the one call above; a new read of the broken store is back to false.
    EXPECT_FALSE(syncWait(cloudConsented(broken)));
}
