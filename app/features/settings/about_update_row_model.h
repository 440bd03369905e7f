#pragma once

// The about page (SettingsAboutScreen.qml): the version, the platform, the FAQ link and the one
// update row, whose text and tap follow how this copy was installed and what the update
// machinery knows. A portable copy goes through the website (the update nudge's result); a
// directly downloaded package checks here and installs through the update controller; a store
// copy is sent to the store. The page's own check result lives only as long as the page.
//
//   AboutUpdateRowModel { id: vm }
//   SettingsInfoRow { label: "Version"; value: vm.versionText }
//   SettingsActionRow { title: vm.updateTitle; subtitle: vm.updateSubtitle; onClicked: vm.tapUpdate() }

#include "core/app/install_kind.h"
#include "core/app/update_service.h"
#include "platform/state/provider_container.h"

#include <QCoroTask>
#include <QObject>
#include <QQmlParserStatus>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>
#include <vector>

namespace orvane {

/// What the update row is computed from.
struct AboutUpdateInputs {
    InstallKind kind = InstallKind::portable;
    /// The copy learns of releases through the website (known once asked).
    bool websiteFlag = false;
    /// A check started on this page runs.
    bool checking = false;
    /// The update controller is installing.
    bool installing = false;
    /// The result of this page's own last check.
    std::optional<UpdateResult> own;
    /// The update nudge's last result.
    std::optional<UpdateResult> nudge;
};

/// The update row for those inputs.
struct AboutUpdateRow {
    QString title;
    QString subtitle;
    /// The title in the accent: a tap does something about an available update.
    bool accent = false;
    /// The news dot at the row's end.
    bool pip = false;

    bool operator==(const AboutUpdateRow &) const = default;
};
AboutUpdateRow aboutUpdateRow(const AboutUpdateInputs &inputs);

/// Shown when a link could not be opened.
inline constexpr char16_t kLinkFailedMessage[] = u"Couldn\u2019t open the link.";

class AboutUpdateRowModel : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    /// The version and build ("1.4.0 (112)"), or "…" until read.
    Q_PROPERTY(QString versionText READ versionText NOTIFY versionTextChanged)
    /// The platform's name.
    Q_PROPERTY(QString platformName READ platformName CONSTANT)
    Q_PROPERTY(QString updateTitle READ updateTitle NOTIFY rowChanged)
    Q_PROPERTY(QString updateSubtitle READ updateSubtitle NOTIFY rowChanged)
    Q_PROPERTY(bool updateAccent READ updateAccent NOTIFY rowChanged)
    Q_PROPERTY(bool updatePip READ updatePip NOTIFY rowChanged)

public:
    explicit AboutUpdateRowModel(QObject *parent = nullptr);
    ~AboutUpdateRowModel() override;

    /// Follows the update controllers of `container`, which must outlive this, and starts
    /// reading the version and asking whether the website serves the updates.
    void start(ProviderContainer &container);

    QString versionText() const { return m_versionText.value_or(QStringLiteral("\u2026")); }
    QString platformName() const { return QStringLiteral("Linux"); }
    QString updateTitle() const { return m_row.title; }
    QString updateSubtitle() const { return m_row.subtitle; }
    bool updateAccent() const { return m_row.accent; }
    bool updatePip() const { return m_row.pip; }
    const AboutUpdateInputs &inputs() const { return m_inputs; }

    /// The FAQ row.
    Q_INVOKABLE void openFaq();
    /// The update row.
    Q_INVOKABLE void tapUpdate();

    /// tapUpdate, awaitable.
    QCoro::Task<void> runTapUpdate();
    /// Whether the version and the website question of start() are answered.
    bool opened() const { return m_opened; }

    void classBegin() override {}
    /// Starts with the engine's state container.
    void componentComplete() override;

Q_SIGNALS:
    void versionTextChanged();
    void rowChanged();

private:
    QCoro::Task<void> _open();
    void openLink(const QString &address);
    void setChecking(bool checking);
    void recompute();

    ProviderContainer *m_container = nullptr;
    std::shared_ptr<UpdateService> m_service;
    std::optional<QString> m_versionText;
    AboutUpdateInputs m_inputs;
    AboutUpdateRow m_row;
    std::vector<Subscription> m_subscriptions;
    bool m_opened = false;
};

} // namespace orvane
