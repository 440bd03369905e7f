#pragma once

// The reset page (ResetAccountScreen.qml on "/account/reset"), the last resort when both the
// password and the recovery key are lost: after a ticked acknowledgement and a mailed code the
// account starts over under a new password, and the page is replaced by the recovery-key page
// with the new key.
//
//   ResetAccountModel { id: vm }
//   AccountTickRow { checked: vm.understood; onClicked: vm.toggleUnderstood() }
//   AccountPrimaryButton { actionable: vm.canSend; onClicked: vm.sendCode() }

#include "features/account/account_form_model.h"
#include "features/account/resend_cooldown.h"

namespace orvane {

class ResetAccountModel : public AccountFormModel
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString email READ email WRITE setEmail NOTIFY emailChanged)
    Q_PROPERTY(QString newPassword READ newPassword WRITE setNewPassword NOTIFY newPasswordChanged)
    Q_PROPERTY(QString code READ code WRITE setCode NOTIFY codeChanged)
    /// The acknowledgement box is ticked.
    Q_PROPERTY(bool understood READ understood NOTIFY understoodChanged)
    /// The verification-code step shows instead of the form.
    Q_PROPERTY(bool codeStep READ codeStep NOTIFY codeStepChanged)
    /// "Send verification code" has an action: not busy and the box ticked.
    Q_PROPERTY(bool canSend READ canSend NOTIFY canSendChanged)
    /// The code step's paragraph, with the address the code went to.
    Q_PROPERTY(QString codeIntro READ codeIntro NOTIFY emailChanged)
    Q_PROPERTY(int resendSeconds READ resendSeconds NOTIFY resendChanged)
    Q_PROPERTY(QString resendLabel READ resendLabel NOTIFY resendChanged)
    Q_PROPERTY(bool canResend READ canResend NOTIFY resendChanged)

public:
    explicit ResetAccountModel(QObject *parent = nullptr);

    QString email() const { return m_email; }
    void setEmail(const QString &email);
    QString newPassword() const { return m_newPassword; }
    void setNewPassword(const QString &newPassword);
    QString code() const { return m_code; }
    void setCode(const QString &code);
    bool understood() const { return m_understood; }
    bool codeStep() const { return m_codeStep; }
    bool canSend() const { return !busy() && m_understood; }
    QString codeIntro() const;
    int resendSeconds() const { return m_cooldown.seconds(); }
    QString resendLabel() const { return m_cooldown.label(); }
    bool canResend() const { return !busy() && m_cooldown.seconds() == 0; }

    /// The acknowledgement row (not while busy).
    Q_INVOKABLE void toggleUnderstood();
    /// "Send verification code": nothing until the box is ticked.
    Q_INVOKABLE void sendCode();
    /// "Reset account and erase data" and Enter in the code field.
    Q_INVOKABLE void submitReset();
    /// "Resend code", once the countdown has run out.
    Q_INVOKABLE void resendCode();
    /// "Go back": the form again, as it was.
    Q_INVOKABLE void leaveCodeStep();

    /// sendCode, submitReset and resendCode, awaitable.
    QCoro::Task<void> runSendCode();
    QCoro::Task<void> runSubmitReset();
    QCoro::Task<void> runResendCode();

    /// The message for a refusal when a code is sent, and for the reset's other refusals.
    static QString describe(const SyncApiException &error);

Q_SIGNALS:
    void emailChanged();
    void newPasswordChanged();
    void codeChanged();
    void understoodChanged();
    void codeStepChanged();
    void canSendChanged();
    void resendChanged();

private:
    void setCodeStep(bool codeStep);

    QString m_email;
    QString m_newPassword;
    QString m_code;
    bool m_understood = false;
    bool m_codeStep = false;
    ResendCooldown m_cooldown;
};

} // namespace orvane
