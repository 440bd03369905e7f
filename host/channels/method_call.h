#pragma once

#include "platform/channels/binary_messenger.h"

#include <QString>
#include <QVariant>

#include <functional>

namespace orvane {

/// One incoming call on a host channel: the method name and its arguments as the app sent them.
struct MethodCall {
    QString method;
    QVariant arguments;
};

/// A host channel's handler: answers `reply` at once or hands it to a worker (see StartWorker).
using HostMethodHandler = std::function<void(const MethodCall &call, MethodReply reply)>;

} // namespace orvane
