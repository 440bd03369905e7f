#pragma once

// The user's answer to the first-sync merge choice: how this device's notebooks and the ones the
// account brought are combined. The members are in the order in which the choice offers them.

namespace orvane {

enum class MergeStrategy {
    /// Notebooks whose trimmed, lower-cased names match are combined into one.
    autoMerge,
    /// Nothing is combined; a synced notebook whose name clashes with a local one is renamed.
    keepSeparate,
    /// The local notebooks go to the Trash.
    discardLocal,
};

} // namespace orvane
