/*
 * Takes an account reset through two steps: the form has a code mailed, then the code step sends
 * code, email and new password together and replaces the page with the one showing the new key.
 * Sending and resetting wrap their account calls in runCall, which takes a function turning a
 * refusal into a message, and go on only when it yields true. Resending handles its own exceptions
 * instead. What the user may do follows from the busy state, the ticked box and the cooldown, so
 * changes of those three are signalled on to QML.
 */
#include "features/account/reset_account_model.h"

#include "core/app/autofill_commit.h"
#include "core/app/run_detached.h"
#include "core/sync/account_controller.h"
#include "core/sync/sync_api_exceptions.h"
#include "platform/text/trim.h"
#include "router/router.h"

#include <QPointer>

namespace orvane {

ResetAccountModel::ResetAccountModel(QObject *parent)
    : AccountFormModel(parent)
    , m_cooldown(this, [this] { Q_EMIT resendChanged(); })
{
    // canResend and canSend both read busy(), so QML has to evaluate them again when it changes,
    // not just on a tick of the box or the countdown.
    connect(this, &AccountFormModel::busyChanged, this, &ResetAccountModel::resendChanged);
    connect(this, &AccountFormModel::busyChanged, this, &ResetAccountModel::canSendChanged);
}

void ResetAccountModel::setEmail(const QString &email)
{
    if (m_email == email)
        return;
    m_email = email;
    Q_EMIT emailChanged();
}

void ResetAccountModel::setNewPassword(const QString &newPassword)
{
    if (m_newPassword == newPassword)
        return;
    m_newPassword = newPassword;
    Q_EMIT newPasswordChanged();
}

void ResetAccountModel::setCode(const QString &code)
{
    if (m_code == code)
        return;
    m_code = code;
    Q_EMIT codeChanged();
}

void ResetAccountModel::setCodeStep(bool codeStep)
{
    if (m_codeStep == codeStep)
        return;
    m_codeStep = codeStep;
    Q_EMIT codeStepChanged();
}

QString ResetAccountModel::codeIntro() const
{
    return QStringLiteral("We sent a 6-digit code to ") + trimWs(m_email)
           + QStringLiteral(". Entering it will erase your synced data and reset the account with your new password.");
}

QString ResetAccountModel::describe(const SyncApiException &error)
{
    // Status 0 gets the network text; a status without a case here shows the service's own error
    // text.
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

void ResetAccountModel::toggleUnderstood()
{
    if (busy())
        return;
    m_understood = !m_understood;
    Q_EMIT understoodChanged();
    // canSend also depends on the box, so it needs its own signal.
    Q_EMIT canSendChanged();
}

void ResetAccountModel::sendCode()
{
    runDetached(runSendCode());
}

void ResetAccountModel::submitReset()
{
    runDetached(runSubmitReset());
}

void ResetAccountModel::resendCode()
{
    // The countdown is checked here and not in runResendCode, so a caller that awaits that
    // coroutine directly isn't held back by it.
    if (canResend())
        runDetached(runResendCode());
}

void ResetAccountModel::leaveCodeStep()
{
    if (busy())
        return;
    // The fields, the ticked box and a running countdown are left as they are.
    setCodeStep(false);
    setErrorText({});
}

QCoro::Task<void> ResetAccountModel::runSendCode()
{
    if (!canSend() || !container())
        co_return;
    const QString email = trimWs(m_email);
    // Only the email is trimmed; spaces in the password count towards its length and are kept.
    if (!looksLikeEmail(email) || m_newPassword.size() < kMinPasswordLength) {
        setErrorText(QStringLiteral("Enter your email and a new password of 8+ characters."));
        co_return;
    }
    AccountController &account = this->account();
    auto sending = runCall(
        [&account, email]() -> QCoro::Task<void> {
            auto asking = account.startEmailVerification(email);
            co_await asking;
        },
        &ResetAccountModel::describe);
    if (!co_await sending)
        co_return;
    // Whatever was typed into the code field before stays there.
    setCodeStep(true);
    m_cooldown.start();
}

QCoro::Task<void> ResetAccountModel::runSubmitReset()
{
    if (busy() || !container())
        co_return;
    const QString code = trimWs(m_code);
    // The code was trimmed first, so one pasted with a space around it passes. Only the length is
    // tested here; the service judges the code itself.
    if (code.size() != kCodeLength) {
        setErrorText(QStringLiteral("Enter the 6-digit code from the email."));
        co_return;
    }
    const QString email = trimWs(m_email);
    const QString password = m_newPassword;
    AccountController &account = this->account();
    // Filled by the lambda through a reference, which holds because this coroutine's frame lives
    // on until the awaited call ends. The key is stored before the autofill commit, so it is ready
    // once runCall yields true.
    QString keyText;
    auto resetting = runCall(
        [&account, &keyText, code, email, password]() -> QCoro::Task<void> {
            auto reset = account.resetAccount(code, email, password);
            keyText = co_await reset;
            auto committing = commitAutofillForSave();
            co_await committing;
        },
        [](const SyncApiException &error) {
            // These two are picked out first, as describe has no wording of its own for either.
            if (error.error() == u"invalid_code")
                return QStringLiteral("Incorrect or expired code. Check the email or resend.");
            if (error.status() == 404)
                return QStringLiteral("No account found for this email.");
            return describe(error);
        });
    if (!co_await resetting)
        co_return;
    // Replaced, so that going back from the key never returns to this form.
    router()->replace(QStringLiteral("/account/recovery-key?flow=reset"), keyText);
}

QCoro::Task<void> ResetAccountModel::runResendCode()
{
    if (!container())
        co_return;
    // Without runCall this coroutine must notice by itself that the page was destroyed during the
    // await; the pointer is then null and no member is touched.
    const QPointer<ResetAccountModel> self(this);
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
