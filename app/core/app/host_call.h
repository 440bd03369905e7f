#pragma once

// One call to the host over the app messenger, for the static services that have no channel
// object of their own. The parameters are taken by value so that they live in the coroutine's
// frame for the whole call.

#include <QCoroTask>
#include <QString>
#include <QVariant>

#include <optional>

namespace orvane {

/// Invokes `method` on the host's channel `channel`. Throws PlatformException for an error answer
/// and MissingPluginException when no host or no handler answers.
QCoro::Task<QVariant> callHost(QString channel, QString method, QVariant arguments = {});

/// The same for best-effort calls: the answer, or none when the call failed in any way.
QCoro::Task<std::optional<QVariant>> tryCallHost(QString channel, QString method, QVariant arguments = {});

} // namespace orvane
