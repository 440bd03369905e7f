/*
 * Runs one form in two modes. Signing in is a single call, after which the page is left; creating
 * an account mails a code, shows the code step, and there sends code, email and password together
 * before the recovery-key page takes over. The mode is undecided at first and follows the create
 * flag, until the first submit or switch fixes it. Email and password stay in the model
 * throughout, so the code step can use them and a move back to the form finds them filled in.
 * Resending runs outside runCall, with its own error handling.
 */
#include "features/account/sign_in_model.h"

#include "core/app/autofill_commit.h"
#include "core/app/run_detached.h"
#include "core/sync/account_controller.h"
#include "core/sync/sync_api_exceptions.h"
#include "platform/text/trim.h"
#include "router/router.h"

#include <QPointer>

namespace orvane {

SignInModel::SignInModel(QObject *parent)
    : AccountFormModel(parent)
    , m_cooldown(this, [this] { Q_EMIT resendChanged(); })
{
    // canResend reads busy(), so its signal must follow that too, besides each step of the
    // countdown.
    connect(this, &AccountFormModel::busyChanged, this, &SignInModel::resendChanged);
}

void SignInModel::setCreateFlag(bool flag)
{
    if (m_createFlag == flag)
        return;
    m_createFlag = flag;
    Q_EMIT createFlagChanged();
    // While the mode is undecided creating() returns the flag, so the heading and labels change
    // with it; once the mode is fixed, a later flag change leaves them alone.
    if (!m_creating)
        Q_EMIT creatingChanged();
}

void SignInModel::setEmail(const QString &email)
{
    if (m_email == email)
        return;
    m_email = email;
    Q_EMIT emailChanged();
}

void SignInModel::setPassword(const QString &password)
{
    if (m_password == password)
        return;
    m_password = password;
    Q_EMIT passwordChanged();
}

void SignInModel::setCode(const QString &code)
{
    if (m_code == code)
        return;
    m_code = code;
    Q_EMIT codeChanged();
}

void SignInModel::settleMode()
{
    // No signal is needed: creating() already returned the flag, so its value is the same before
    // and after.
    if (!m_creating)
        m_creating = m_createFlag;
}

void SignInModel::setCreating(bool creating)
{
    // An empty optional can't be dereferenced below, so the mode is fixed first. With the flag
    // true and no mode yet, setCreating(false) first stores true, sees a difference, then stores
    // false and signals.
    settleMode();
    if (*m_creating == creating)
        return;
    m_creating = creating;
    Q_EMIT creatingChanged();
}

void SignInModel::setCodeStep(bool codeStep)
{
    if (m_codeStep == codeStep)
        return;
    m_codeStep = codeStep;
    Q_EMIT codeStepChanged();
}

QString SignInModel::heading() const
{
    return creating() ? QStringLiteral("Create your account") : QStringLiteral("Welcome back");
}

QString SignInModel::primaryLabel() const
{
    return creating() ? QStringLiteral("Create account") : QStringLiteral("Sign in");
}

QString SignInModel::switchLabel() const
{
    return creating() ? QStringLiteral("Already have an account? Sign in")
                      : QStringLiteral("New to Orvane? Create an account");
}

QString SignInModel::codeIntro() const
{
    return QStringLiteral("We sent a 6-digit code to ") + trimWs(m_email)
           + QStringLiteral(". Enter it below to finish creating your account.");
}

QString SignInModel::describe(const SyncApiException &error, const std::optional<QString> &unauthorized)
{
    // Only the form passes a text for 401, where it speaks of a wrong email or password; in the
    // code step and on a resend a 401 falls to the default and shows the service's text.
    if (error.status() == 401 && unauthorized)
        return *unauthorized;
    switch (error.status()) {
    case 0:
        return networkErrorText();
    case 429:
        return QStringLiteral("Too many attempts. Wait a minute and try again.");
    case 503:
        return QStringLiteral("Email verification is temporarily unavailable. Try again shortly.");
    default:
        return error.error();
    }
}

void SignInModel::submit()
{
    runDetached(runSubmit());
}

void SignInModel::submitCode()
{
    runDetached(runSubmitCode());
}

void SignInModel::resendCode()
{
    // runResendCode doesn't test the countdown itself, so this check is what makes the wait hold
    // for the button.
    if (canResend())
        runDetached(runResendCode());
}

void SignInModel::switchMode()
{
    if (busy())
        return;
    setCreating(!creating());
    setErrorText({});
}

void SignInModel::useDifferentEmail()
{
    if (busy())
        return;
    // The typed code stays in its field; runSubmit empties it once a new one has been mailed.
    setCodeStep(false);
    setErrorText({});
}

void SignInModel::forgotPassword()
{
    if (!busy() && container())
        router()->push(QStringLiteral("/account/recover"));
}

QCoro::Task<void> SignInModel::runSubmit()
{
    if (busy() || !container())
        co_return;
    // Fixed before the mode is read, so a flag set while the call runs can't change it.
    settleMode();
    const QString email = trimWs(m_email);
    const QString password = m_password;
    if (!looksLikeEmail(email) || password.size() < kMinPasswordLength) {
        setErrorText(QStringLiteral("Enter a valid email and a password of 8+ characters."));
        co_return;
    }
    AccountController &account = this->account();
    const auto describeSignIn = [](const SyncApiException &error) {
        return describe(error, QStringLiteral("Incorrect email or password."));
    };

    if (creating()) {
        auto asking = runCall(
            [&account, email]() -> QCoro::Task<void> {
                auto sending = account.startEmailVerification(email);
                co_await sending;
            },
            describeSignIn);
        // After a refusal the form stays and no countdown starts, so the user may submit again at
        // once.
        if (!co_await asking)
            co_return;
        setCodeStep(true);
        // A code from an earlier round is of no use now, so the field is emptied for the new one.
        setCode({});
        m_cooldown.start();
        co_return;
    }

    // The autofill commit comes after the sign-in inside the same call, so it is skipped when the
    // sign-in throws.
    auto signingIn = runCall(
        [&account, email, password]() -> QCoro::Task<void> {
            auto signing = account.signIn(email, password);
            co_await signing;
            auto committing = commitAutofillForSave();
            co_await committing;
        },
        describeSignIn);
    if (!co_await signingIn)
        co_return;
    leave();
}

QCoro::Task<void> SignInModel::runSubmitCode()
{
    if (busy() || !container())
        co_return;
    const QString code = trimWs(m_code);
    // Tested before the call, so a code of the wrong length costs no request.
    if (code.size() != kCodeLength) {
        setErrorText(QStringLiteral("Enter the 6-digit code from the email."));
        co_return;
    }
    const QString email = trimWs(m_email);
    const QString password = m_password;
    AccountController &account = this->account();
    // Written through a reference by the lambda below; it lives in this coroutine's frame, which
    // outlasts the awaited call.
    QString keyText;
    auto creatingAccount = runCall(
        [&account, &keyText, code, email, password]() -> QCoro::Task<void> {
            auto signing = account.signUp(code, email, password);
            keyText = co_await signing;
            auto committing = commitAutofillForSave();
            co_await committing;
        },
        [this](const SyncApiException &error) {
            // This refusal also changes the page: the code step closes and the mode becomes
            // sign-in, so the message appears on the sign-in form. Other refusals keep the code
            // step open for another try.
            if (error.error() == u"email_registered") {
                // The address and password stay filled in, so the user can sign in at once.
                setCodeStep(false);
                setCreating(false);
                return QStringLiteral("This email already has an account. Sign in below.");
            }
            if (error.error() == u"invalid_code")
                return QStringLiteral("Incorrect or expired code. Check the email or resend.");
            return describe(error);
        });
    if (!co_await creatingAccount)
        co_return;
    // Replaced, so that going back from the key never returns to this form.
    router()->replace(QStringLiteral("/account/recovery-key"), keyText);
}

QCoro::Task<void> SignInModel::runResendCode()
{
    if (!container())
        co_return;
    // The page may be gone when the await ends, so each use of a member after it is guarded by
    // this pointer.
    const QPointer<SignInModel> self(this);
    setErrorText({});
    try {
        auto sending = account().startEmailVerification(trimWs(m_email));
        co_await sending;
    } catch (const SyncApiException &error) {
        if (self)
            setErrorText(describe(error));
    } catch (...) {
        if (self)
            setErrorText(genericErrorText());
    }
    // A failed resend counts as well, so that a failing service is not asked again at once.
    if (self)
        m_cooldown.start();
}

} // namespace orvane
