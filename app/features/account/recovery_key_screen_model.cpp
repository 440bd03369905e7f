/*
 * Hands a new recovery key to the user: the page gets the key text and the flow name as
 * properties, lets the key be copied or written to a kit file, and moves on after the
 * acknowledgement. Saving and continuing reach the account, the prompts and the router through the
 * container that componentComplete passes to start, and do nothing before that; copying needs no
 * container. The flow picks both the introduction and the way out.
 */
#include "features/account/recovery_key_screen_model.h"

#include "core/app/run_detached.h"
#include "core/sync/account_controller.h"
#include "core/sync/crypto/recovery_kit.h"
#include "core/widgets/prompts.h"
#include "platform/state/qml_provider_scope.h"
#include "platform/time/clock.h"
#include "platform/time/local_time.h"
#include "router/router.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPointer>
#include <QQmlEngine>

namespace orvane {

namespace {

// The save dialog of the app's prompts, so that tests answer it.
QCoro::Task<std::optional<QString>> askKitPath(std::shared_ptr<Prompts> prompts, QString suggestedName)
{
    // The coroutine holds its own reference to the prompts, taken by value, so they stay alive
    // while the dialog is open.
    auto asking = prompts->fileDialog({.kind = FileDialogKind::saveFile,
                                       .title = QStringLiteral("Save recovery kit"),
                                       .nameFilters = {QStringLiteral("Text files (*.txt)")},
                                       .suggestedName = suggestedName});
    co_return co_await asking;
}

} // namespace

RecoveryKeyFlow recoveryKeyFlowNamed(const QString &name)
{
    return enumByName<RecoveryKeyFlow>(name).value_or(RecoveryKeyFlow::signup);
}

QString RecoveryKeyScreenModel::kitFileNameBase()
{
    return QString::fromUtf16(kRecoveryKitFileNameBase);
}

RecoveryKeyScreenModel::RecoveryKeyScreenModel(QObject *parent)
    : QObject(parent)
{
}

RecoveryKeyScreenModel::~RecoveryKeyScreenModel() = default;

void RecoveryKeyScreenModel::componentComplete()
{
    // An object built outside QML has no engine, so nothing is started here and start must be
    // called with a container directly.
    if (QQmlEngine *engine = qmlEngine(this))
        start(QmlProviderScope::of(*engine));
}

void RecoveryKeyScreenModel::start(ProviderContainer &container)
{
    m_container = &container;
}

void RecoveryKeyScreenModel::setKeyText(const QString &keyText)
{
    if (m_keyText == keyText)
        return;
    m_keyText = keyText;
    Q_EMIT keyTextChanged();
}

void RecoveryKeyScreenModel::setFlowName(const QString &name)
{
    // Compared as parsed flows, not as strings: an unknown name on a fresh model parses to signup,
    // equals the default and emits nothing.
    const RecoveryKeyFlow flow = recoveryKeyFlowNamed(name);
    if (m_flow == flow)
        return;
    m_flow = flow;
    Q_EMIT flowChanged();
}

QString RecoveryKeyScreenModel::intro() const
{
    const QString keep = QStringLiteral(
        "If you ever forget your password and aren\u2019t signed in on another device, this key is the only way "
        "to recover your encrypted notes. We can\u2019t show it again.");
    // Reset falls through to the sign-up wording; only regenerate mentions an old key.
    if (m_flow == RecoveryKeyFlow::regenerate) {
        return QStringLiteral("This new key replaces your old one, which has stopped working. Write it down or "
                              "store it in a password manager. ")
               + keep;
    }
    return QStringLiteral("Write this down or store it in a password manager. ") + keep;
}

void RecoveryKeyScreenModel::copyKey()
{
    if (QClipboard *clipboard = QGuiApplication::clipboard())
        clipboard->setText(m_keyText);
    // A second press still writes the clipboard above, but the flag changes and signals once.
    if (m_copied)
        return;
    m_copied = true;
    Q_EMIT copiedChanged();
}

void RecoveryKeyScreenModel::saveKit()
{
    runDetached(runSaveKit());
}

QCoro::Task<void> RecoveryKeyScreenModel::runSaveKit()
{
    if (!m_container)
        co_return;
    // The page may be destroyed while the dialog is open, so the members needed for the kit are
    // read before the await, and the callback captures the prompts rather than this.
    const QPointer<RecoveryKeyScreenModel> self(this);
    const QString email = m_container->read(accountControllerProvider).email.value_or(QString());
    const QDate today = localDateTime(Clock::current().nowMicros()).date();
    const QString contents = buildRecoveryKitText(today, email, m_keyText);
    const std::shared_ptr<Prompts> prompts = m_container->read(promptsProvider);
    auto saving = saveRecoveryKit(contents, kitFileNameBase(), [prompts](QString suggestedName) {
        return askKitPath(prompts, std::move(suggestedName));
    });
    const bool saved = co_await saving;
    // The pointer is tested before m_saved, because that member can't be read once the object is
    // gone.
    if (!saved || !self || m_saved)
        co_return;
    m_saved = true;
    Q_EMIT savedChanged();
}

void RecoveryKeyScreenModel::toggleAcknowledged()
{
    m_acknowledged = !m_acknowledged;
    Q_EMIT acknowledgedChanged();
}

void RecoveryKeyScreenModel::proceed()
{
    // Checked here too, so a call that doesn't come from the button can't skip the
    // acknowledgement.
    if (!m_acknowledged || !m_container)
        return;
    const std::shared_ptr<Router> router = m_container->read(routerProvider);
    if (m_flow == RecoveryKeyFlow::regenerate) {
        router->pop();
        return;
    }
    // A new or reset account starts over at the library, with nothing to go back to.
    router->go(QStringLiteral("/"));
}

} // namespace orvane
