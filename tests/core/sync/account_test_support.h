#pragma once

// Helpers of the account controller tests: a device (its own provider container, secure store and
// preferences, over the test's note repository), a fixture that can start the real account
// service, and access tokens with a chosen expiry.

#include "core/app/app_folders.h"
#include "core/app/event_log.h"
#include "core/app/preferences_provider.h"
#include "core/app/secure_store_provider.h"
#include "core/data/note_repository_provider.h"
#include "core/sync/account_controller.h"
#include "core/sync/account_service_url_provider.h"
#include "core/sync/crypto/sync_crypto.h"
#include "platform/prefs/in_memory_preferences.h"
#include "platform/secure/in_memory_secure_store.h"
#include "support/account_service_process.h"
#include "support/note_store_fixture.h"
#include "support/sync_wait.h"

#include <QDir>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

namespace orvane::test {

/// An access token whose payload carries `exp` when given (the signature is not checked here).
inline QString accessToken(std::optional<qint64> exp, const QString &subject = QStringLiteral("acct"))
{
    const auto part = [](const QByteArray &json) {
        return QString::fromLatin1(
            json.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
    };
    QByteArray payload = "{\"sub\":\"" + subject.toUtf8() + '"';
    if (exp)
        payload += ",\"exp\":" + QByteArray::number(*exp);
    payload += '}';
    return part(R"({"alg":"HS256","typ":"JWT"})") + u'.' + part(payload) + QStringLiteral(".c2lnbmF0dXJl");
}

/// One device's account: the app's account controller in a container of its own.
class AccountDevice
{
public:
    AccountDevice(const QString &baseUrl, NoteRepository &repository,
                  std::shared_ptr<SecureStore> secure = std::make_shared<InMemorySecureStore>(),
                  std::shared_ptr<InMemoryPreferences> preferences = std::make_shared<InMemoryPreferences>())
        : secure(std::move(secure))
        , preferences(std::move(preferences))
        , container({accountServiceUrlProvider.overrideWithValue(baseUrl),
                      secureStoreProvider.overrideWithValue(this->secure),
                      preferencesProvider.overrideWithValue(this->preferences),
                      noteRepositoryProvider.overrideWithValue(
                          std::shared_ptr<NoteRepository>(&repository, [](NoteRepository *) {}))})
    {
    }

    AccountController &account() { return container.notifier(accountControllerProvider); }
    AccountState state() { return container.read(accountControllerProvider); }
    /// Builds the controller and waits until it has read the stored session.
    AccountState hydrate()
    {
        syncWait(account().hydrated());
        return state();
    }
    /// The in-memory secure store's entries (the test's default store).
    QHash<QString, QString> records() const
    {
        const auto *store = dynamic_cast<const InMemorySecureStore *>(secure.get());
        return store ? store->values() : QHash<QString, QString>();
    }

    std::shared_ptr<SecureStore> secure;
    std::shared_ptr<InMemoryPreferences> preferences;
    ProviderContainer container;
};

/// A note store with the event log open, and devices that speak to a service.
class AccountTest : public NoteStoreTest
{
protected:
    void SetUp() override
    {
        NoteStoreTest::SetUp();
        // The log opens only in an existing folder, as start-up makes it.
        QDir().mkpath(appSupportDir());
        EventLog::resetForTesting();
        syncWait(EventLog::init());
    }
    void TearDown() override
    {
        m_devices.clear();
        if (m_service) {
            EXPECT_EQ(m_service->stop(), 0) << m_service->log().toStdString();
        }
        EventLog::resetForTesting();
        NoteStoreTest::TearDown();
    }

    /// Starts the real account service; its base URL then serves new devices.
    void startService(QStringList extraArgs = {})
    {
        m_service = std::make_unique<AccountServiceProcess>(path(QStringLiteral("service")), std::move(extraArgs));
        QString error;
        ASSERT_TRUE(m_service->start(&error)) << error.toStdString();
    }
    AccountServiceProcess &service() { return *m_service; }

    /// A new device of the test over `baseUrl` (the real service's when empty).
    AccountDevice &device(QString baseUrl = {}, std::shared_ptr<SecureStore> secure = nullptr,
                          std::shared_ptr<InMemoryPreferences> preferences = nullptr)
    {
        if (baseUrl.isEmpty())
            baseUrl = m_service->baseUrl();
        if (!secure)
            secure = std::make_shared<InMemorySecureStore>();
        if (!preferences)
            preferences = std::make_shared<InMemoryPreferences>();
        m_devices.push_back(
            std::make_unique<AccountDevice>(baseUrl, repo(), std::move(secure), std::move(preferences)));
        return *m_devices.back();
    }

    /// Creates the account on `on` with a code from the service's mail; the recovery key text.
    QString signUp(AccountDevice &on, const QString &email, const QString &password)
    {
        syncWait(on.account().startEmailVerification(email));
        const QString code = m_service->latestCode(SyncCrypto::normalizeEmail(email));
        EXPECT_FALSE(code.isEmpty()) << "no code was mailed";
        return syncWait(on.account().signUp(code, email, password));
    }

    /// The event log so far.
    static QString logText() { return syncWait(EventLog::readForSubmission()).value_or(QString()); }

private:
    std::unique_ptr<AccountServiceProcess> m_service;
    std::vector<std::unique_ptr<AccountDevice>> m_devices;
};

} // namespace orvane::test
