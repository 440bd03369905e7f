#pragma once

// The network gate of the backup controllers: uploads run whenever any connection is up.

#include <QCoroTask>
#include <QList>

#include <functional>

namespace orvane {

/// One connection kind as the platform's connectivity service reports it.
enum class ConnectivityResult { none, wifi, ethernet, mobile, vpn, bluetooth, other };

/// Reads the current connectivity results; throws when the platform cannot tell.
using ConnectivityQuery = std::function<QCoro::Task<QList<ConnectivityResult>>()>;

/// True when at least one result is other than none. Every connection kind counts, whatever
/// `overCellular` holds.
bool backupConnectivityAllows(const QList<ConnectivityResult> &results, bool overCellular);

/// The platform's connectivity through QNetworkInformation; throws when no backend is available
/// or its reachability is unknown.
QCoro::Task<QList<ConnectivityResult>> platformConnectivity();

/// backupConnectivityAllows over the current results of `query` (the platform's when empty);
/// true when the query fails, so that uploads are tried and fail as transport errors.
QCoro::Task<bool> backupNetworkAllowed(bool overCellular, ConnectivityQuery query = {});

} // namespace orvane
