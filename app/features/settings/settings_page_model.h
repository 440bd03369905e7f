#pragma once

// The back action of a settings page (SettingsPage.qml and the pages with a frame of their own):
// inside the settings pane of the two-pane layout it takes the top pane off the pane stack,
// uncovering the pane below or the placeholder; as a route it pops the route, or goes home when
// there is nothing to pop (a page reached with `go`).
//
//   SettingsPageModel { id: frame; inPane: page.inPane }
//   ReadingPaneIconButton { iconName: "back"; onClicked: frame.back() }

#include "platform/state/provider_container.h"

#include <QObject>
#include <QQmlParserStatus>
#include <QtQml/qqmlregistration.h>

namespace orvane {

/// Closes a settings page shown in the pane (`inPane`) or as a route.
void closeSettingsPage(ProviderContainer &container, bool inPane);

class SettingsPageModel : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    /// Shown inside the settings pane rather than as a route.
    Q_PROPERTY(bool inPane READ inPane WRITE setInPane NOTIFY inPaneChanged)

public:
    explicit SettingsPageModel(QObject *parent = nullptr);

    /// Acts on `container`, which must outlive this.
    void start(ProviderContainer &container);

    bool inPane() const { return m_inPane; }
    void setInPane(bool inPane);

    /// The header's back button.
    Q_INVOKABLE void back();

    void classBegin() override {}
    /// Starts with the engine's state container.
    void componentComplete() override;

Q_SIGNALS:
    void inPaneChanged();

private:
    ProviderContainer *m_container = nullptr;
    bool m_inPane = false;
};

} // namespace orvane
