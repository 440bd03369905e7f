#pragma once

// The change-password page (ChangePasswordScreen.qml): on "/account/change-password", or inside
// the settings pane of the two-pane layout (`inPane`). The data key stays; only its wrapping under
// the password changes. Success shows a toast and closes the page: the pane's top page, or the
// route.
//
//   ChangePasswordModel { id: vm; inPane: screen.inPane }
//   AccountPrimaryButton { label: "Change password"; onClicked: vm.submit() }

#include "features/account/account_form_model.h"

namespace orvane {

class ChangePasswordModel : public AccountFormModel
{
    Q_OBJECT
    QML_ELEMENT
    /// Shown inside the settings pane rather than as a route.
    Q_PROPERTY(bool inPane READ inPane WRITE setInPane NOTIFY inPaneChanged)
    Q_PROPERTY(QString newPassword READ newPassword WRITE setNewPassword NOTIFY newPasswordChanged)
    Q_PROPERTY(QString confirmation READ confirmation WRITE setConfirmation NOTIFY confirmationChanged)

public:
    explicit ChangePasswordModel(QObject *parent = nullptr);

    bool inPane() const { return m_inPane; }
    void setInPane(bool inPane);
    QString newPassword() const { return m_newPassword; }
    void setNewPassword(const QString &newPassword);
    QString confirmation() const { return m_confirmation; }
    void setConfirmation(const QString &confirmation);

    /// "Change password".
    Q_INVOKABLE void submit();
    /// The back button: closes the page (not while busy).
    void back() override;

    /// submit, awaitable.
    QCoro::Task<void> runSubmit();

Q_SIGNALS:
    void inPaneChanged();
    void newPasswordChanged();
    void confirmationChanged();

private:
    /// Pops the settings pane's top page, or the route.
    void close();

    bool m_inPane = false;
    QString m_newPassword;
    QString m_confirmation;
};

} // namespace orvane
