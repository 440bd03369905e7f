#pragma once

// The password-derivation parameters that the account service is told at registration and reset.
// Derivation itself always uses the defaults below, whatever the service hands back.

#include "platform/text/json.h"

#include <QString>

namespace orvane {

/// Argon2id parameters of the master key.
struct KdfParams {
    /// Working memory in KiB.
    int memory = 19456;
    /// Passes over the memory.
    int iterations = 2;
    /// Lanes.
    int parallelism = 1;
    /// Output length in bytes.
    int hashLength = 32;

    /// `algo` "argon2id", then `memory`, `iterations`, `parallelism`, `hashLength`, in that order.
    Json toJson() const;
    /// The compact JSON text of toJson(), as sent in `kdfParamsJson`.
    QString toJsonText() const;

    friend bool operator==(const KdfParams &, const KdfParams &) = default;
};

} // namespace orvane
