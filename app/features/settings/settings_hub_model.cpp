/*
 * Builds the list of settings categories from the account state and an update flag, and hands it
 * to QML as maps. settingsHubRows() depends on those two inputs alone. The model keeps the latest
 * value of each from its two subscriptions, and a change to either recomputes the whole list in
 * rebuild(). rows() writes each pane as its enum name, and open() turns such a name back into the
 * enum before it navigates.
 */
#include "features/settings/settings_hub_model.h"

#include "core/app/run_detached.h"
#include "core/sync/account_controller.h"
#include "features/shell/shell_controller.h"
#include "platform/state/qml_provider_scope.h"
#include "router/navigation_actions.h"

#include <QQmlEngine>
#include <QVariantMap>

namespace orvane {

QList<SettingsHubRow> settingsHubRows(const AccountState &account, bool updatePip)
{
    const bool signedIn = account.isSignedIn();
    QString accountSubtitle = QStringLiteral("Sign in for end-to-end-encrypted sync.");
    // A missing or empty email falls back to fixed text, so the subtitle is not blank.
    if (signedIn)
        accountSubtitle = account.email && !account.email->isEmpty() ? *account.email : QStringLiteral("Signed in");

    QList<SettingsHubRow> rows{
        {SettingsPane::general, QStringLiteral("General"), QStringLiteral("Appearance, startup screen, and trash.")},
        {SettingsPane::account, QStringLiteral("Account & Sync"), accountSubtitle},
        {SettingsPane::ai, QStringLiteral("AI & models"),
         QStringLiteral("Cloud processing, on-device models, and performance.")},
        {SettingsPane::capture, QStringLiteral("Capture"), QStringLiteral("Note style, segments, prompts, and recording.")},
    };
    // Added between the fixed rows and About, which keeps About last: six rows when signed in,
    // five when signed out.
    if (signedIn)
        rows.append({SettingsPane::feedback, QStringLiteral("Send feedback"),
                     QStringLiteral("Report an issue or suggest a feature.")});
    rows.append({SettingsPane::about, QStringLiteral("About"), QStringLiteral("App version and updates."), updatePip});
    return rows;
}

// The initializer reads m_account, so m_account must stay declared before m_rows. The signed-out
// rows are therefore there before start().
SettingsHubModel::SettingsHubModel(QObject *parent)
    : QObject(parent)
    , m_rows(settingsHubRows(m_account, false))
{
}

SettingsHubModel::~SettingsHubModel() = default;

void SettingsHubModel::componentComplete()
{
    if (QQmlEngine *engine = qmlEngine(this))
        start(QmlProviderScope::of(*engine));
}

void SettingsHubModel::start(ProviderContainer &container)
{
    if (m_container)
        return;
    m_container = &container;
    m_subscriptions.push_back(container.watch(accountControllerProvider, [this](const AccountState &account) {
        m_account = account;
        rebuild();
    }));
    m_subscriptions.push_back(container.watch(settingsPipProvider, [this](bool pip) {
        m_pip = pip;
        rebuild();
    }));
}

void SettingsHubModel::rebuild()
{
    QList<SettingsHubRow> rows = settingsHubRows(m_account, m_pip);
    // An account change that alters no row stops here, which spares QML from recreating its
    // delegates for an equal list.
    if (rows == m_rows)
        return;
    m_rows = std::move(rows);
    Q_EMIT rowsChanged();
}

QVariantList SettingsHubModel::rows() const
{
    QVariantList list;
    for (const SettingsHubRow &row : m_rows) {
        list.append(QVariantMap{{QStringLiteral("pane"), enumName(row.pane)},
                                {QStringLiteral("title"), row.title},
                                {QStringLiteral("subtitle"), row.subtitle},
                                {QStringLiteral("pip"), row.pip}});
    }
    return list;
}

void SettingsHubModel::open(const QString &pane)
{
    // A name that matches no pane is ignored.
    const std::optional<SettingsPane> chosen = enumByName<SettingsPane>(pane);
    if (!m_container || !chosen)
        return;
    runDetached(openSettingsPane(*m_container, *chosen, false, this));
}

} // namespace orvane
