#pragma once

// The update banner of the library (AutoUpdateBanner.qml): follows the update controller's phase.
// Ready: "Update available (1.4.0)" with "Restart to update" and a close mark; installing: the
// message, an endless progress bar and "Orvane will restart automatically."; available (the
// install failed): "Newer version available (1.4.0)" with "Download" and a close mark; idle:
// nothing, and the banner takes no room.
//
//   AutoUpdateBannerModel { id: vm }
//   Text { text: vm.message }
//   Button { visible: vm.actionLabel !== ""; onClicked: vm.act() }

#include "core/app/auto_update_controller.h"
#include "platform/state/provider_container.h"

#include <QObject>
#include <QQmlParserStatus>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace orvane {

/// What the banner shows for one state.
struct AutoUpdateBannerView {
    bool shown = false;
    QString message;
    /// "Restart to update", "Download", or empty for no action.
    QString actionLabel;
    bool closable = false;
    /// The progress bar and the restart line.
    bool installing = false;

    bool operator==(const AutoUpdateBannerView &) const = default;
};

/// The banner for `state`.
AutoUpdateBannerView autoUpdateBannerView(const AutoUpdateState &state);

class AutoUpdateBannerModel : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    /// The banner shows (any phase but idle).
    Q_PROPERTY(bool shown READ shown NOTIFY viewChanged)
    Q_PROPERTY(QString message READ message NOTIFY viewChanged)
    /// The action's label; empty when there is none.
    Q_PROPERTY(QString actionLabel READ actionLabel NOTIFY viewChanged)
    /// The close mark shows.
    Q_PROPERTY(bool closable READ closable NOTIFY viewChanged)
    /// The progress bar and "Orvane will restart automatically." show.
    Q_PROPERTY(bool installing READ installing NOTIFY viewChanged)

public:
    explicit AutoUpdateBannerModel(QObject *parent = nullptr);
    ~AutoUpdateBannerModel() override;

    /// Follows the update controller of `container`, which must outlive this.
    void start(ProviderContainer &container);

    bool shown() const { return m_view.shown; }
    QString message() const { return m_view.message; }
    QString actionLabel() const { return m_view.actionLabel; }
    bool closable() const { return m_view.closable; }
    bool installing() const { return m_view.installing; }
    const AutoUpdateBannerView &view() const { return m_view; }

    /// The action: restart into the update (after the interruption warning), or the download.
    Q_INVOKABLE void act();
    /// The close mark.
    Q_INVOKABLE void dismiss();

    /// act, awaitable.
    QCoro::Task<void> runAct();

    void classBegin() override {}
    /// Starts with the engine's state container.
    void componentComplete() override;

Q_SIGNALS:
    void viewChanged();

private:
    ProviderContainer *m_container = nullptr;
    AutoUpdateBannerView m_view;
    Subscription m_watch;
};

} // namespace orvane
