#pragma once

// The recover page (RecoverScreen.qml on "/account/recover"): the e-mail address, the recovery
// key and a new password regain an account whose password is forgotten. On success the library
// replaces every page, this one and the sign-in page below it included.
//
//   RecoverModel { id: vm }
//   AccountField { label: "Recovery key"; text: vm.recoveryKey; onTextEdited: vm.recoveryKey = text }
//   AccountPrimaryButton { label: "Reset password"; onClicked: vm.submit() }

#include "features/account/account_form_model.h"

namespace orvane {

class RecoverModel : public AccountFormModel
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString email READ email WRITE setEmail NOTIFY emailChanged)
    /// As typed or pasted: groups, blanks, dots and line breaks are all fine.
    Q_PROPERTY(QString recoveryKey READ recoveryKey WRITE setRecoveryKey NOTIFY recoveryKeyChanged)
    Q_PROPERTY(QString newPassword READ newPassword WRITE setNewPassword NOTIFY newPasswordChanged)

public:
    explicit RecoverModel(QObject *parent = nullptr);

    QString email() const { return m_email; }
    void setEmail(const QString &email);
    QString recoveryKey() const { return m_recoveryKey; }
    void setRecoveryKey(const QString &recoveryKey);
    QString newPassword() const { return m_newPassword; }
    void setNewPassword(const QString &newPassword);

    /// "Reset password".
    Q_INVOKABLE void submit();
    /// "Lost your recovery key too?": the reset page over this one.
    Q_INVOKABLE void lostRecoveryKey();

    /// submit, awaitable.
    QCoro::Task<void> runSubmit();

Q_SIGNALS:
    void emailChanged();
    void recoveryKeyChanged();
    void newPasswordChanged();

private:
    QString m_email;
    QString m_recoveryKey;
    QString m_newPassword;
};

} // namespace orvane
