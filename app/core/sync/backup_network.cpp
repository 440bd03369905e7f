/*
 * Decides whether backup uploads may run, from what the platform says about its connection. The
 * platform's reachability and transport medium become a one-entry list, and the gate opens when a
 * list holds something other than none. A reading that throws opens the gate too, so only a
 * successful reading can hold an upload back.
 */
#include "core/sync/backup_network.h"

#include <QNetworkInformation>

#include <algorithm>
#include <stdexcept>

namespace orvane {

bool backupConnectivityAllows(const QList<ConnectivityResult> &results, bool overCellular)
{
    // The over-cellular preference is deliberately not consulted: a metered connection still
    // counts as a connection.
    Q_UNUSED(overCellular);
    // An empty list gives false, just as {none} does; {none, wifi} gives true.
    return std::any_of(results.cbegin(), results.cend(), [](ConnectivityResult result) {
        return result != ConnectivityResult::none;
    });
}

QCoro::Task<QList<ConnectivityResult>> platformConnectivity()
{
    if (!QNetworkInformation::instance()
        && !QNetworkInformation::loadBackendByFeatures(
            QNetworkInformation::Feature::Reachability)) {
        throw std::runtime_error("no network information backend");
    }
    const QNetworkInformation *info = QNetworkInformation::instance();
    switch (info->reachability()) {
    // Thrown rather than returned as none: backupNetworkAllowed lets an upload go ahead after an
    // error but would refuse it on none.
    case QNetworkInformation::Reachability::Unknown:
        throw std::runtime_error("network reachability unknown");
    case QNetworkInformation::Reachability::Disconnected:
        co_return QList<ConnectivityResult>{ConnectivityResult::none};
    default:
        break;
    }
    switch (info->transportMedium()) {
    case QNetworkInformation::TransportMedium::Ethernet:
        co_return QList<ConnectivityResult>{ConnectivityResult::ethernet};
    case QNetworkInformation::TransportMedium::Cellular:
        co_return QList<ConnectivityResult>{ConnectivityResult::mobile};
    case QNetworkInformation::TransportMedium::WiFi:
        co_return QList<ConnectivityResult>{ConnectivityResult::wifi};
    case QNetworkInformation::TransportMedium::Bluetooth:
        co_return QList<ConnectivityResult>{ConnectivityResult::bluetooth};
    // An unknown medium on a reachable network ends here, and since other is not none it still
    // counts as connected.
    default:
        co_return QList<ConnectivityResult>{ConnectivityResult::other};
    }
}

QCoro::Task<bool> backupNetworkAllowed(bool overCellular, ConnectivityQuery query)
{
    if (!query)
        query = platformConnectivity;
    QList<ConnectivityResult> results;
    try {
        // Called inside the try, so a query that throws before returning its task is handled like
        // one that fails while awaited.
        auto reading = query();
        results = co_await reading;
    } catch (const std::exception &) {
        co_return true;
    }
    co_return backupConnectivityAllows(results, overCellular);
}

} // namespace orvane
