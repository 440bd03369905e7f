/*
 * Guards account deletion with a typed password, a ticked box and a confirmation dialog before it
 * calls the account controller. Two flags cover separate phases: one while the dialog is open, and
 * the inherited busy flag while the deletion runs. The model may disappear during either wait, so
 * both are followed by a check.
 */
#include "features/account/delete_account_model.h"

#include "core/app/run_detached.h"
#include "core/sync/account_controller.h"
#include "core/sync/sync_api_exceptions.h"
#include "core/widgets/prompts.h"
#include "core/widgets/toast_service.h"
#include "router/router.h"

#include <QPointer>

namespace orvane {

DeleteAccountModel::DeleteAccountModel(QObject *parent)
    : AccountFormModel(parent)
{
    // canSubmit is computed from busy as well, so its bindings must be refreshed when busy
    // changes.
    connect(this, &AccountFormModel::busyChanged, this, &DeleteAccountModel::canSubmitChanged);
}

void DeleteAccountModel::setPassword(const QString &password)
{
    if (m_password == password)
        return;
    m_password = password;
    Q_EMIT passwordChanged();
    Q_EMIT canSubmitChanged();
}

void DeleteAccountModel::toggleUnderstood()
{
    if (busy())
        return;
    m_understood = !m_understood;
    Q_EMIT understoodChanged();
    Q_EMIT canSubmitChanged();
}

void DeleteAccountModel::submitDelete()
{
    runDetached(runSubmitDelete());
}

QCoro::Task<void> DeleteAccountModel::runSubmitDelete()
{
    // Busy is still off while the dialog is open, so m_asking is what stops a second dialog.
    if (!canSubmit() || m_asking || !container())
        co_return;
    const QPointer<DeleteAccountModel> self(this);
    const std::shared_ptr<Prompts> prompts = container()->read(promptsProvider);
    m_asking = true;
    auto asking = prompts->confirm(
        {.message = QStringLiteral(
             "Your account and everything synced to it will be permanently deleted. This cannot be undone."),
         .confirmLabel = QStringLiteral("Delete forever"),
         .title = QStringLiteral("Delete your account?"),
         .destructive = true});
    const std::optional<bool> answer = co_await asking;
    if (!self)
        co_return;
    m_asking = false;
    // A missing answer counts as a refusal, just like false. The conditions are tested again
    // because the password or the box may have changed while the dialog was open.
    if (answer != true || !canSubmit())
        co_return;

    const QString password = m_password;
    AccountController &account = this->account();
    auto deleting = runCall(
        [&account, password]() -> QCoro::Task<void> {
            auto removal = account.deleteAccount(password);
            co_await removal;
        },
        [](const SyncApiException &error) {
            // Tested before the status, so a wrong password gets its own message whatever status
            // came with it.
            if (error.error() == u"invalid_password")
                return QStringLiteral("That password is incorrect. Nothing was deleted.");
            return error.status() == 0 ? networkErrorText() : error.error();
        });
    if (!co_await deleting)
        co_return;
    router()->go(QStringLiteral("/"));
    showOrvaneToast(QStringLiteral("Your account has been deleted."));
}

} // namespace orvane
