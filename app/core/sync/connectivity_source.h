#pragma once

// The device's connectivity for the backup controllers: the current results (for the network
// gate) and a stream of changes, each delivered only when it differs from the one before.
//
//   auto source = container.read(connectivityProvider);
//   const bool allowed = co_await backupNetworkAllowed(overCellular, source->query());
//   auto sub = source->changes().listen([](const QList<ConnectivityResult> &now) { ... });

#include "core/sync/backup_network.h"
#include "platform/state/broadcast.h"
#include "platform/state/provider_container.h"

#include <QList>

#include <memory>
#include <optional>

namespace orvane {

class ConnectivitySource : public std::enable_shared_from_this<ConnectivitySource>
{
public:
    virtual ~ConnectivitySource() = default;

    /// The current results; throws when the platform cannot tell.
    virtual QCoro::Task<QList<ConnectivityResult>> check() = 0;
    /// check() as a query for backupNetworkAllowed; the source lives as long as the query.
    ConnectivityQuery query();
    /// Each new set of results that differs from the last one delivered.
    Broadcast<QList<ConnectivityResult>> &changes() { return m_changes; }

protected:
    /// Delivers `results` unless they equal the last ones delivered.
    void publish(const QList<ConnectivityResult> &results);

private:
    Broadcast<QList<ConnectivityResult>> m_changes;
    std::optional<QList<ConnectivityResult>> m_last;
};

/// The platform's connectivity (QNetworkInformation); changes of reachability or transport
/// medium are delivered.
std::shared_ptr<ConnectivitySource> makePlatformConnectivitySource();

/// The app's connectivity source.
inline const auto connectivityProvider = Provider<std::shared_ptr<ConnectivitySource>>(
    QStringLiteral("connectivity"), [](Ref &) { return makePlatformConnectivitySource(); });

} // namespace orvane
