#pragma once

// The delete-account page (DeleteAccountScreen.qml on "/account/delete"). Deleting takes the
// account password, a ticked acknowledgement and a "Delete forever" in a confirmation dialog;
// anything less sends nothing. Success signs the device out (which resets the library) and lands
// on the library with a toast.
//
//   DeleteAccountModel { id: vm }
//   AccountPrimaryButton { label: "Delete account"; actionable: vm.canSubmit; onClicked: vm.submitDelete() }

#include "features/account/account_form_model.h"

namespace orvane {

class DeleteAccountModel : public AccountFormModel
{
    Q_OBJECT
    QML_ELEMENT
    /// As typed; a single blank counts.
    Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY passwordChanged)
    /// The acknowledgement box is ticked.
    Q_PROPERTY(bool understood READ understood NOTIFY understoodChanged)
    /// "Delete account" has an action: not busy, the box ticked and a password typed.
    Q_PROPERTY(bool canSubmit READ canSubmit NOTIFY canSubmitChanged)

public:
    explicit DeleteAccountModel(QObject *parent = nullptr);

    QString password() const { return m_password; }
    void setPassword(const QString &password);
    bool understood() const { return m_understood; }
    bool canSubmit() const { return !busy() && m_understood && !m_password.isEmpty(); }

    /// The acknowledgement row (not while busy).
    Q_INVOKABLE void toggleUnderstood();
    /// "Delete account" and Enter in the password field: asks, then deletes.
    Q_INVOKABLE void submitDelete();

    /// submitDelete, awaitable.
    QCoro::Task<void> runSubmitDelete();

Q_SIGNALS:
    void passwordChanged();
    void understoodChanged();
    void canSubmitChanged();

private:
    QString m_password;
    bool m_understood = false;
    /// The confirmation dialog is open: a second tap asks nothing more.
    bool m_asking = false;
};

} // namespace orvane
