/*
 * Sets up account pages over the demo library in states that normally take user input to reach.
 * Each fixture first changes the context, then leaves a callback in `context.afterLoad` that runs
 * the earlier callback before driving the loaded interface. Models are found by object name and
 * written through their properties. A page or state that fails to appear gives a warning, not a
 * failed run.
 */
#include "support/ui/account_fixtures.h"

#include "core/sync/account_service_url_provider.h"
#include "core/sync/crypto/recovery_key.h"
#include "router/pane_layout.h"
#include "router/pane_state.h"
#include "router/router.h"
#include "support/raw_http_server.h"
#include "support/sync_wait.h"
#include "support/ui/qml_harness.h"

#include <QQmlProperty>
#include <QTest>

#include <chrono>
#include <memory>

namespace orvane::test {

namespace {

// Goes to `location` with `payload` once the demo has opened, and lets the page arrive.
void afterDemoPush(UiFixtureContext &context, const UiFixture &demo, QString location, QVariant payload = {})
{
    demo(context);
    // The init-capture copies the callback left by the demo before the assignment replaces it, so
    // `opened` is the earlier step and not this lambda. The demo has to run first for the same
    // reason: a callback it set afterwards would overwrite this one.
    context.afterLoad = [opened = context.afterLoad, location, payload](QmlHarness &ui) {
        opened(ui);
        ui.container().read(routerProvider)->push(location, payload);
        // Let the page's entrance finish.
        QTest::qWait(600);
        ui.settle();
    };
}

} // namespace

void codeStepFixture(UiFixtureContext &context, const UiFixture &demo)
{
    afterDemoPush(context, demo, QStringLiteral("/account?create=true"));
    auto service = std::make_shared<RawHttpServer>();
    service->answer("POST", "/orvane/auth/verify/start", {.body = "{}"});
    context.overrides.push_back(accountServiceUrlProvider.overrideWithValue(service->baseUrl()));
    TestClock *clock = context.clock;
    // The body never names `service`, but capturing it keeps the local server alive as long as the
    // callback; otherwise it would be destroyed when this function returns, before the page asks
    // for a code.
    context.afterLoad = [pushed = context.afterLoad, service, clock](QmlHarness &ui) {
        pushed(ui);
        QQuickItem *screen = ui.find(QStringLiteral("signInScreen"));
        auto *model = screen ? screen->findChild<QObject *>(QStringLiteral("signInModel")) : nullptr;
        if (!model) {
            qWarning("The fixture's sign-in page never showed");
            return;
        }
        QQmlProperty::write(model, QStringLiteral("email"), QStringLiteral("maya.lindqvist@example.com"));
        QQmlProperty::write(model, QStringLiteral("password"), QStringLiteral("correct horse battery"));
        QMetaObject::invokeMethod(model, "submit");
        if (!waitUntil([&] { return QQmlProperty::read(model, QStringLiteral("codeStep")).toBool(); }))
            qWarning("The fixture's code step never showed");
        using namespace std::chrono_literals;
        // Advanced only after the wait for the code step, so the resend countdown is caught
        // part-way without 14 seconds of real waiting.
        clock->advance(14s);
        QTest::qWait(300);
        ui.settle();
    };
}

void recoveryKeySignupFixture(UiFixtureContext &context, const UiFixture &demo)
{
    QByteArray key(32, '\0');
    // A fixed pattern gives the same key on every run: the bytes start 11, 48, 85, and byte 7
    // comes to 270, which wraps to 14.
    for (int i = 0; i < key.size(); ++i)
        key[i] = char(i * 37 + 11);
    afterDemoPush(context, demo, QStringLiteral("/account/recovery-key"), encodeRecoveryKey(key));
}

void deleteFailedFixture(UiFixtureContext &context, const UiFixture &demo)
{
    afterDemoPush(context, demo, QStringLiteral("/account/delete"));
    context.prompts->answerConfirm(true);
    context.afterLoad = [pushed = context.afterLoad](QmlHarness &ui) {
        pushed(ui);
        QQuickItem *screen = ui.find(QStringLiteral("deleteAccountScreen"));
        auto *model = screen ? screen->findChild<QObject *>(QStringLiteral("deleteAccountModel")) : nullptr;
        if (!model) {
            qWarning("The fixture's delete page never showed");
            return;
        }
        QQmlProperty::write(model, QStringLiteral("password"), QStringLiteral("a password"));
        QMetaObject::invokeMethod(model, "toggleUnderstood");
        QMetaObject::invokeMethod(model, "submitDelete");
        // Failure is the wanted outcome here, so the wait ends once the error line has text.
        if (!waitUntil([&] { return !QQmlProperty::read(model, QStringLiteral("errorText")).toString().isEmpty(); }))
            qWarning("The fixture's deletion never failed");
        ui.settle();
    };
}

void changePasswordPaneFixture(UiFixtureContext &context, const UiFixture &demo)
{
    demo(context);
    context.afterLoad = [opened = context.afterLoad](QmlHarness &ui) {
        opened(ui);
        ProviderContainer &container = ui.container();
        if (container.read(routerProvider)->location() != u"/settings" || !isExpanded(container)) {
            container.read(routerProvider)->push(QStringLiteral("/account/change-password"));
        } else {
            // `open` comes before `push` so that the account settings lie beneath the
            // change-password page.
            container.notifier(settingsPaneProvider).open(SettingsPane::account);
            container.notifier(settingsPaneProvider).push(SettingsPane::changePassword);
        }
        // Let the page be made and drawn.
        QTest::qWait(600);
        ui.settle();
    };
}

} // namespace orvane::test
