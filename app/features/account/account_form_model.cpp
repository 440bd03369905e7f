/*
 * Holds the state and the call pattern that the account pages build on. Once the container is set,
 * the model can reach the account controller and the router. A page hands its work to runCall,
 * which drives the busy flag and the error line and reports whether the page may go on.
 */
#include "features/account/account_form_model.h"

#include "core/sync/account_controller.h"
#include "core/sync/sync_api_exceptions.h"
#include "platform/state/qml_provider_scope.h"
#include "router/router.h"

#include <QPointer>
#include <QQmlEngine>

namespace orvane {

AccountFormModel::AccountFormModel(QObject *parent)
    : QObject(parent)
{
}

AccountFormModel::~AccountFormModel() = default;

void AccountFormModel::componentComplete()
{
    // An object created outside QML has no engine here and needs start() called on it directly.
    if (QQmlEngine *engine = qmlEngine(this))
        start(QmlProviderScope::of(*engine));
}

void AccountFormModel::start(ProviderContainer &container)
{
    m_container = &container;
}

AccountController &AccountFormModel::account() const
{
    return m_container->notifier(accountControllerProvider);
}

std::shared_ptr<Router> AccountFormModel::router() const
{
    return m_container->read(routerProvider);
}

QString AccountFormModel::genericErrorText()
{
    return QStringLiteral("Something went wrong. Please try again.");
}

QString AccountFormModel::networkErrorText()
{
    return QStringLiteral("Network error. Check your connection.");
}

bool AccountFormModel::looksLikeEmail(const QString &trimmedEmail)
{
    return trimmedEmail.contains(u'@');
}

void AccountFormModel::toggleShowPassword()
{
    m_showPassword = !m_showPassword;
    Q_EMIT showPasswordChanged();
}

void AccountFormModel::back()
{
    if (!m_busy)
        leave();
}

void AccountFormModel::leave()
{
    if (!m_container)
        return;
    const std::shared_ptr<Router> router = this->router();
    if (router->canPop())
        router->pop();
    else
        router->go(QStringLiteral("/"));
}

void AccountFormModel::setErrorText(const QString &text)
{
    if (m_errorText == text)
        return;
    m_errorText = text;
    Q_EMIT errorTextChanged();
}

void AccountFormModel::setBusy(bool busy)
{
    if (m_busy == busy)
        return;
    m_busy = busy;
    Q_EMIT busyChanged();
}

QCoro::Task<bool> AccountFormModel::runCall(Call call, DescribeApiError describeApi, DescribeOtherError describeOther)
{
    // Becomes null when the model is destroyed, which can happen while the call is suspended. Each
    // access to the model after the await depends on it.
    const QPointer<AccountFormModel> self(this);
    setBusy(true);
    setErrorText({});
    bool succeeded = false;
    try {
        // The callable is a by-value parameter, so it lives in the coroutine frame and its
        // captures stay valid until the awaited task ends.
        auto running = call();
        co_await running;
        succeeded = true;
    } catch (const SyncApiException &error) {
        if (self)
            setErrorText(describeApi(error));
    } catch (const std::exception &error) {
        if (self) {
            const QString own = describeOther ? describeOther(error) : QString();
            setErrorText(own.isEmpty() ? genericErrorText() : own);
        }
    } catch (...) {
        if (self)
            setErrorText(genericErrorText());
    }
    // A call that succeeded after the page was closed also reports false, so the caller stops
    // before touching its own members.
    if (!self)
        co_return false;
    // The error line is set before busy goes off, so the page is not shown idle without its
    // message.
    setBusy(false);
    co_return succeeded;
}

} // namespace orvane
