#pragma once

// The sign-in page, which also creates accounts (SignInScreen.qml on "/account", in create mode
// with "?create=true"). In sign-in mode it signs in and closes; in create mode it first has a
// 6-digit code mailed to the address, then creates the account with that code and replaces
// itself with the recovery-key page, handing it the new key.
//
//   SignInModel { id: vm; createFlag: screen.createMode }
//   AccountField { text: vm.email; onTextEdited: vm.email = text }
//   AccountPrimaryButton { label: vm.primaryLabel; onClicked: vm.submit() }
//   AccountTextButton { label: vm.resendLabel; enabled: vm.canResend; onClicked: vm.resendCode() }

#include "features/account/account_form_model.h"
#include "features/account/resend_cooldown.h"

#include <optional>

namespace orvane {

class SignInModel : public AccountFormModel
{
    Q_OBJECT
    QML_ELEMENT
    /// The route's create flag; read once, when the page starts.
    Q_PROPERTY(bool createFlag READ createFlag WRITE setCreateFlag NOTIFY createFlagChanged)
    Q_PROPERTY(QString email READ email WRITE setEmail NOTIFY emailChanged)
    Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY passwordChanged)
    Q_PROPERTY(QString code READ code WRITE setCode NOTIFY codeChanged)
    /// Create mode (true) or sign-in mode.
    Q_PROPERTY(bool creating READ creating NOTIFY creatingChanged)
    /// The verification-code step shows instead of the form.
    Q_PROPERTY(bool codeStep READ codeStep NOTIFY codeStepChanged)
    /// The form's heading, primary label and mode switch, by mode.
    Q_PROPERTY(QString heading READ heading NOTIFY creatingChanged)
    Q_PROPERTY(QString primaryLabel READ primaryLabel NOTIFY creatingChanged)
    Q_PROPERTY(QString switchLabel READ switchLabel NOTIFY creatingChanged)
    /// The code step's paragraph, with the address the code went to.
    Q_PROPERTY(QString codeIntro READ codeIntro NOTIFY emailChanged)
    /// Seconds before "Resend code" acts again.
    Q_PROPERTY(int resendSeconds READ resendSeconds NOTIFY resendChanged)
    Q_PROPERTY(QString resendLabel READ resendLabel NOTIFY resendChanged)
    /// "Resend code" has an action: not busy and no countdown.
    Q_PROPERTY(bool canResend READ canResend NOTIFY resendChanged)

public:
    explicit SignInModel(QObject *parent = nullptr);

    bool createFlag() const { return m_createFlag; }
    void setCreateFlag(bool flag);
    QString email() const { return m_email; }
    void setEmail(const QString &email);
    QString password() const { return m_password; }
    void setPassword(const QString &password);
    QString code() const { return m_code; }
    void setCode(const QString &code);
    bool creating() const { return m_creating.value_or(m_createFlag); }
    bool codeStep() const { return m_codeStep; }
    QString heading() const;
    QString primaryLabel() const;
    QString switchLabel() const;
    QString codeIntro() const;
    int resendSeconds() const { return m_cooldown.seconds(); }
    QString resendLabel() const { return m_cooldown.label(); }
    bool canResend() const { return !busy() && m_cooldown.seconds() == 0; }

    /// The form's action in either mode (primary button, Enter in the password field).
    Q_INVOKABLE void submit();
    /// The code step's action (primary button, Enter in the code field).
    Q_INVOKABLE void submitCode();
    /// Mails the code again; only once the countdown has run out.
    Q_INVOKABLE void resendCode();
    /// "New to Orvane? Create an account" / "Already have an account? Sign in".
    Q_INVOKABLE void switchMode();
    /// "Use a different email": back to the form; a running countdown goes on.
    Q_INVOKABLE void useDifferentEmail();
    /// "Forgot your password?": the recover page over this one.
    Q_INVOKABLE void forgotPassword();

    /// submit, submitCode and resendCode, awaitable.
    QCoro::Task<void> runSubmit();
    QCoro::Task<void> runSubmitCode();
    QCoro::Task<void> runResendCode();

    /// The message for a refusal of the service; `unauthorized` replaces the service's text for
    /// a 401 when given.
    static QString describe(const SyncApiException &error, const std::optional<QString> &unauthorized = std::nullopt);

Q_SIGNALS:
    void createFlagChanged();
    void emailChanged();
    void passwordChanged();
    void codeChanged();
    void creatingChanged();
    void codeStepChanged();
    void resendChanged();

private:
    void setCreating(bool creating);
    void setCodeStep(bool codeStep);
    /// Fixes the mode from the create flag, the first time it is needed.
    void settleMode();

    bool m_createFlag = false;
    std::optional<bool> m_creating;
    QString m_email;
    QString m_password;
    QString m_code;
    bool m_codeStep = false;
    ResendCooldown m_cooldown;
};

} // namespace orvane
