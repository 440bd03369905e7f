#pragma once

// Writes a failed opening of the note store (no reachable key store, a keyring left locked, a
// library that could not be set aside) to the standard error stream as well, for whoever started
// the app from a terminal or reads the session's log. The window shows the same text on its own
// page (DbRecoveryGate.qml), and the app goes on running until the user closes it.
//
//   new StoreOpeningReport(container, rootWindow);   // a child of the window

#include "platform/state/broadcast.h"

#include <QObject>
#include <QString>

#include <memory>

class QQuickWindow;

namespace orvane {

class ProviderContainer;

class StoreOpeningReport : public QObject
{
    Q_OBJECT
public:
    /// Follows the store of `container` for as long as `window` lives.
    StoreOpeningReport(std::shared_ptr<ProviderContainer> container, QQuickWindow *window);
    ~StoreOpeningReport() override;

    /// The line written when the store could not be opened because of `reason`.
    static QString failureLine(const QString &reason);

private:
    void report(const QString &reason);

    // Declared first so that the subscription ends before the container can go.
    std::shared_ptr<ProviderContainer> m_container;
    Subscription m_store;
    bool m_reported = false;
};

} // namespace orvane
