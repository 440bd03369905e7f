#pragma once

// The settings hub (SettingsScreen.qml): the list of categories, each opening one settings
// screen. The account row names who is signed in; "Send feedback" is offered only while signed
// in; the About row carries the news dot while an update waits. A category opens as the only
// pane of the settings stack in the two-pane layout (after the in-pane editor's unsaved-changes
// question), or on its own route in the one-pane layout.
//
//   SettingsHubModel { id: vm }
//   Repeater { model: vm.rows; delegate: SettingsActionRow { onClicked: vm.open(modelData.pane) } }

#include "core/sync/account_state.h"
#include "platform/state/provider_container.h"
#include "router/pane_state.h"

#include <QList>
#include <QObject>
#include <QQmlParserStatus>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <vector>

namespace orvane {

/// One category of the hub.
struct SettingsHubRow {
    SettingsPane pane = SettingsPane::general;
    QString title;
    QString subtitle;
    /// The news dot at the row's end.
    bool pip = false;

    bool operator==(const SettingsHubRow &) const = default;
};

/// The hub's rows for `account`, with the About row's dot when `updatePip`. An account state
/// that is still being read counts as signed out.
QList<SettingsHubRow> settingsHubRows(const AccountState &account, bool updatePip);

class SettingsHubModel : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    /// The rows, top to bottom: maps of `pane` (its name), `title`, `subtitle` and `pip`.
    Q_PROPERTY(QVariantList rows READ rows NOTIFY rowsChanged)

public:
    explicit SettingsHubModel(QObject *parent = nullptr);
    ~SettingsHubModel() override;

    /// Follows the account and the update dot of `container`, which must outlive this.
    void start(ProviderContainer &container);

    QVariantList rows() const;
    const QList<SettingsHubRow> &hubRows() const { return m_rows; }

    /// A tap on the row of the pane named `pane` ("general", "account" …).
    Q_INVOKABLE void open(const QString &pane);

    void classBegin() override {}
    /// Starts with the engine's state container.
    void componentComplete() override;

Q_SIGNALS:
    void rowsChanged();

private:
    void rebuild();

    ProviderContainer *m_container = nullptr;
    AccountState m_account;
    bool m_pip = false;
    QList<SettingsHubRow> m_rows;
    std::vector<Subscription> m_subscriptions;
};

} // namespace orvane
