#pragma once

// The app side of the host's channel hub, as start-up received it from the host. Services that
// talk to the host build their MethodChannels on it; tests override it with the app side of a
// LocalMessengerPair.

#include "platform/channels/binary_messenger.h"
#include "platform/state/provider_container.h"

namespace orvane {

/// Null until start-up overrides it (and in tests that need no host).
inline const auto binaryMessengerProvider =
    Provider<BinaryMessenger *>(QStringLiteral("binaryMessenger"), [](Ref &) -> BinaryMessenger * { return nullptr; });

} // namespace orvane
