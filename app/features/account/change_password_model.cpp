/*
 * Checks a new password and its confirmation, has the account controller change it, then confirms
 * with a toast and closes the page. The input checks run before any call, so a rejected entry
 * leaves busy untouched. Closing goes through the settings helper, which is told whether the page
 * sits in the pane.
 */
#include "features/account/change_password_model.h"

#include "core/app/autofill_commit.h"
#include "core/app/run_detached.h"
#include "core/sync/account_controller.h"
#include "core/sync/sync_api_exceptions.h"
#include "core/widgets/toast_service.h"
#include "features/settings/settings_page_model.h"

namespace orvane {

ChangePasswordModel::ChangePasswordModel(QObject *parent)
    : AccountFormModel(parent)
{
}

void ChangePasswordModel::setInPane(bool inPane)
{
    if (m_inPane == inPane)
        return;
    m_inPane = inPane;
    Q_EMIT inPaneChanged();
}

void ChangePasswordModel::setNewPassword(const QString &newPassword)
{
    if (m_newPassword == newPassword)
        return;
    m_newPassword = newPassword;
    Q_EMIT newPasswordChanged();
}

void ChangePasswordModel::setConfirmation(const QString &confirmation)
{
    if (m_confirmation == confirmation)
        return;
    m_confirmation = confirmation;
    Q_EMIT confirmationChanged();
}

void ChangePasswordModel::submit()
{
    runDetached(runSubmit());
}

void ChangePasswordModel::back()
{
    if (!busy())
        close();
}

void ChangePasswordModel::close()
{
    if (container())
        closeSettingsPage(*container(), m_inPane);
}

QCoro::Task<void> ChangePasswordModel::runSubmit()
{
    if (busy() || !container())
        co_return;
    const QString password = m_newPassword;
    // The length is counted on the text as typed, without trimming, so blanks count towards the
    // minimum.
    if (password.size() < kMinPasswordLength) {
        setErrorText(QStringLiteral("Choose a password of 8+ characters."));
        co_return;
    }
    if (m_confirmation != password) {
        setErrorText(QStringLiteral("The passwords don\u2019t match."));
        co_return;
    }
    AccountController &account = this->account();
    auto changing = runCall(
        [&account, password]() -> QCoro::Task<void> {
            // The lambda has its own copy of the password, so edits to the field during the call
            // change nothing. Autofill is committed only after the change succeeds, and inside the
            // call, so busy covers both steps.
            auto change = account.changePassword(password);
            co_await change;
            auto committing = commitAutofillForSave();
            co_await committing;
        },
        [](const SyncApiException &error) {
            return error.status() == 0 ? networkErrorText() : error.error();
        });
    // False means either that the error line is set or that the page is gone; in both cases no
    // member may be used.
    if (!co_await changing)
        co_return;
    showOrvaneToast(QStringLiteral("Password changed."));
    close();
}

} // namespace orvane
