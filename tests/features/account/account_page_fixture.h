#pragma once

// The account pages' models on a device of their own: the app's account controller over an
// in-memory key store, the test's note store and either the real account service or a scripted
// server on 127.0.0.1, with a router that records where a page went and scripted dialogs.
//
//   startService();
//   auto page = make<SignInModel>();
//   page->setEmail(u"a@example.com"_s);
//   syncWait(page->runSubmit());
//   EXPECT_EQ(router->calls(), QStringList{u"pop"_s});

#include "core/app/preferences_provider.h"
#include "core/app/secure_store_provider.h"
#include "core/data/note_repository_provider.h"
#include "core/sync/account_controller.h"
#include "core/sync/account_service_url_provider.h"
#include "core/sync/crypto/sync_crypto.h"
#include "core/widgets/prompts.h"
#include "core/widgets/toast_service.h"
#include "core/sync/account_test_support.h"
#include "platform/prefs/in_memory_preferences.h"
#include "platform/secure/in_memory_secure_store.h"
#include "router/router.h"
#include "support/raw_http_server.h"
#include "support/sync_wait.h"
#include "support/ui/fake_prompts.h"
#include "support/ui/recording_router.h"
#include "support/ui/toast_recorder.h"

#include <QCoreApplication>

#include <memory>

namespace orvane::test {

class AccountPageTest : public AccountTest
{
protected:
    void SetUp() override
    {
        AccountTest::SetUp();
        toastHost.componentComplete();
    }
    void TearDown() override
    {
        m_models.clear();
        m_container.reset();
        m_raw.reset();
        AccountTest::TearDown();
    }

    /// The device's container, made on first use over `baseUrl` (the real service's when one was
    /// started, else the scripted server's).
    ProviderContainer &container()
    {
        if (!m_container) {
            const QString baseUrl = m_baseUrl.isEmpty() ? defaultBaseUrl() : m_baseUrl;
            m_container = std::make_unique<ProviderContainer>(std::vector<Override>{
                accountServiceUrlProvider.overrideWithValue(baseUrl),
                secureStoreProvider.overrideWithValue(secure),
                preferencesProvider.overrideWithValue(preferences),
                noteRepositoryProvider.overrideWithValue(
                    std::shared_ptr<NoteRepository>(&repo(), [](NoteRepository *) {})),
                routerProvider.overrideWithValue(std::shared_ptr<Router>(router)),
                promptsProvider.overrideWithValue(std::shared_ptr<Prompts>(prompts)),
            });
            syncWait(account().hydrated());
        }
        return *m_container;
    }
    AccountController &account() { return container().notifier(accountControllerProvider); }
    AccountState state() { return container().read(accountControllerProvider); }

    /// Speaks to `baseUrl` instead (a closed port for a transport failure). Before container().
    void useBaseUrl(const QString &baseUrl) { m_baseUrl = baseUrl; }
    /// A scripted server that the device speaks to; unknown routes answer 404.
    RawHttpServer &raw()
    {
        if (!m_raw) {
            m_raw = std::make_unique<RawHttpServer>();
            if (m_baseUrl.isEmpty())
                m_baseUrl = m_raw->baseUrl();
        }
        return *m_raw;
    }
    /// An error answer of the service: `status` with {"error": code}.
    static RawResponse refusal(int status, const QByteArray &code)
    {
        return {.status = status, .reason = "Refused", .body = "{\"error\":\"" + code + "\"}"};
    }

    /// A page model started on the device's container. The page is open until closePage().
    template<typename Model>
    Model *make()
    {
        auto *model = new Model;
        model->start(container());
        m_models.emplace_back(model);
        return model;
    }
    /// Closes the page of `model`: the model goes, as with its view.
    void closePage(QObject *model)
    {
        std::erase_if(m_models, [model](const std::unique_ptr<QObject> &held) { return held.get() == model; });
    }

    /// Creates an account through the service and signs this device out again; the recovery key.
    QString existingAccount(const QString &email, const QString &password)
    {
        AccountDevice &other = device();
        other.hydrate();
        return signUp(other, email, password);
    }
    /// The newest code mailed to `email`.
    QString mailedCode(const QString &email) { return service().latestCode(SyncCrypto::normalizeEmail(email)); }

    std::shared_ptr<InMemorySecureStore> secure = std::make_shared<InMemorySecureStore>();
    std::shared_ptr<InMemoryPreferences> preferences = std::make_shared<InMemoryPreferences>();
    /// Starts on the settings page, so that a page over it can be popped.
    std::shared_ptr<RecordingRouter> router = std::make_shared<RecordingRouter>(QStringLiteral("/settings/account"));
    std::shared_ptr<FakePrompts> prompts = std::make_shared<FakePrompts>();
    /// The app-wide toast host, and what it showed.
    ToastService toastHost;
    ToastRecorder toasts;

private:
    QString defaultBaseUrl() { return hasService() ? service().baseUrl() : raw().baseUrl(); }
    bool hasService() { return m_serviceStarted; }

protected:
    void startService(QStringList extraArgs = {})
    {
        AccountTest::startService(std::move(extraArgs));
        m_serviceStarted = true;
    }

private:
    std::unique_ptr<ProviderContainer> m_container;
    std::unique_ptr<RawHttpServer> m_raw;
    std::vector<std::unique_ptr<QObject>> m_models;
    QString m_baseUrl;
    bool m_serviceStarted = false;
};

} // namespace orvane::test
