#pragma once

// What FolderImportBanner.qml shows of the folder import's progress: nothing while idle, the
// message while scanning (over a moving bar), "Importing notes… 3/7" with "43%" and a filled bar
// while importing, and the closing message alone once done or failed.

#include "features/notes/actions/folder_import_controller.h"

#include <QObject>
#include <QQmlParserStatus>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace orvane {

class FolderImportBannerModel : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    /// Something to show; an idle banner takes no room.
    Q_PROPERTY(bool active READ active NOTIFY changed)
    /// A bar shows under the line (scanning or importing).
    Q_PROPERTY(bool showsBar READ showsBar NOTIFY changed)
    /// The bar moves without a fill (scanning).
    Q_PROPERTY(bool indeterminate READ indeterminate NOTIFY changed)
    /// The status line.
    Q_PROPERTY(QString line READ line NOTIFY changed)
    /// "43%" while importing, else empty.
    Q_PROPERTY(QString percentText READ percentText NOTIFY changed)
    /// The bar's fill, 0..1.
    Q_PROPERTY(double progress READ progress NOTIFY changed)

public:
    explicit FolderImportBannerModel(QObject *parent = nullptr);

    /// Follows `container`'s import progress (QML finds it through the engine).
    void start(ProviderContainer &container);

    bool active() const { return m_state.phase.has_value(); }
    bool showsBar() const;
    bool indeterminate() const { return m_state.phase == FolderImportPhase::scanning; }
    QString line() const;
    QString percentText() const;
    double progress() const { return m_state.progress(); }

    void classBegin() override {}
    void componentComplete() override;

Q_SIGNALS:
    void changed();

private:
    FolderImportState m_state;
    Subscription m_watch;
};

} // namespace orvane
