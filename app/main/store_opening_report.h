#pragma once

// Opens the note store once the root window has drawn its first frame, and makes a failed opening
// impossible to miss: its text (no reachable key store, a keyring left locked, a library that
// could not be set aside) goes to the standard error stream and the run ends with exit code 1,
// instead of leaving an empty window. A library that this copy cannot decrypt, which would wait
// for the recovery prompt, ends the run the same way, with nothing moved.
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
    /// Waits for the first frame of `window`, then opens the store in `container`.
    StoreOpeningReport(std::shared_ptr<ProviderContainer> container, QQuickWindow *window);
    ~StoreOpeningReport() override;

    /// The line written when the store could not be opened because of `reason`.
    static QString failureLine(const QString &reason);

private:
    void start();
    void fail(const QString &reason);

    // Declared first so that the subscriptions end before the container can go.
    std::shared_ptr<ProviderContainer> m_container;
    Subscription m_store;
    Subscription m_recoveryPrompt;
    bool m_started = false;
    bool m_failed = false;
};

} // namespace orvane
