#pragma once

// What the five account pages (sign-in, recover, reset, change password, delete) share: the page's
// busy flag, its one error line, the show-password flag of its password fields, and the pattern
// of a service call. The page's QML makes its model, binds every field to it and makes one call
// per user intent; the model checks the input, calls the account controller and navigates.
//
//   QCoro::Task<void> RecoverModel::runSubmit()
//   {
//       if (busy()) co_return;                        // a second submit while busy is ignored
//       ... validation: setErrorText(u"Enter your email …"_s); co_return;
//       AccountController &account = this->account();
//       auto calling = runCall([&]() -> QCoro::Task<void> { ... co_await account.recover(…); },
//                              [](const SyncApiException &error) { return …; });
//       if (!co_await calling) co_return;             // failed (error line set) or page closed
//       router()->go(u"/"_s);
//   }
//
// A page is shown for as long as its model lives: the model is a child of the page's view and
// goes with it. After every await a call checks that it still exists, and touches nothing (no
// state, no navigation) once the page has been closed.

#include "platform/state/provider_container.h"

#include <QCoroTask>
#include <QObject>
#include <QQmlParserStatus>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <exception>
#include <functional>
#include <memory>

namespace orvane {

class AccountController;
class Router;
class SyncApiException;

class AccountFormModel : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    QML_ANONYMOUS
    Q_INTERFACES(QQmlParserStatus)
    /// A service call started by the page is running: fields are read-only, actions inert.
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    /// The error line's message; empty when there is none.
    Q_PROPERTY(QString errorText READ errorText NOTIFY errorTextChanged)
    /// The page's password fields show their text in clear.
    Q_PROPERTY(bool showPassword READ showPassword NOTIFY showPasswordChanged)

public:
    /// Maps the service's refusal to the page's message.
    using DescribeApiError = std::function<QString(const SyncApiException &)>;
    /// Maps another failure to a message of the page, or an empty text for the generic one.
    using DescribeOtherError = std::function<QString(const std::exception &)>;
    /// The work of one call (the account operation and what must finish before the page leaves).
    using Call = std::function<QCoro::Task<void>()>;

    explicit AccountFormModel(QObject *parent = nullptr);
    ~AccountFormModel() override;

    /// Works on `container`, which must outlive this.
    void start(ProviderContainer &container);

    bool busy() const { return m_busy; }
    QString errorText() const { return m_errorText; }
    bool showPassword() const { return m_showPassword; }

    /// The eye button: shows or hides the password fields' text (also while busy).
    Q_INVOKABLE void toggleShowPassword();
    /// The header's back button: leaves the page, unless a call is running.
    Q_INVOKABLE virtual void back();

    /// "Something went wrong. Please try again."
    static QString genericErrorText();
    /// "Network error. Check your connection."
    static QString networkErrorText();
    /// The e-mail and password rule of the forms: an at sign in the address.
    static bool looksLikeEmail(const QString &trimmedEmail);
    /// The shortest password the account pages accept.
    static constexpr qsizetype kMinPasswordLength = 8;
    /// The length of a verification code.
    static constexpr qsizetype kCodeLength = 6;

    void classBegin() override {}
    /// Starts with the engine's state container.
    void componentComplete() override;

Q_SIGNALS:
    void busyChanged();
    void errorTextChanged();
    void showPasswordChanged();

protected:
    /// The container given to start(); null before.
    ProviderContainer *container() const { return m_container; }
    /// The app's account controller. Only after start().
    AccountController &account() const;
    /// The app's router. Only after start().
    std::shared_ptr<Router> router() const;

    void setErrorText(const QString &text);
    void setBusy(bool busy);

    /// Runs `call` as the page's service call: busy on and the error line cleared, then the call;
    /// a SyncApiException gets the message of `describeApi`, any other failure the message of
    /// `describeOther` (when given and not empty) or the generic one; busy goes off at the end.
    /// True when the call succeeded and the page is still shown; once the page is closed nothing
    /// of it is touched, and the describers are not called.
    QCoro::Task<bool> runCall(Call call, DescribeApiError describeApi, DescribeOtherError describeOther = {});

    /// Leaves the page: pops it, or goes to the library when there is nothing below it.
    void leave();

private:
    ProviderContainer *m_container = nullptr;
    bool m_busy = false;
    QString m_errorText;
    bool m_showPassword = false;
};

} // namespace orvane
