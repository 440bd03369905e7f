#pragma once

// Earlier builds kept streaming speech models in a folder of the cache folder. It is removed
// once; a preference flag records that it is gone.

#include <QCoroTask>
#include <QString>

namespace orvane {

class Preferences;

/// The folder name, inside the application cache folder, that earlier builds used.
inline constexpr char16_t kLegacyStreamingModelsFolder[] = u"streaming_models";
/// The preference flag set once the folder is gone.
inline constexpr char16_t kLegacyStreamingModelsRemovedKey[] = u"legacy_streaming_models_removed";

/// Removes `cacheDir`/streaming_models with everything in it unless the flag says it is gone,
/// then sets the flag. Any failure is silent and leaves the flag unset, so the next start tries
/// again. `preferences` must outlive the call.
QCoro::Task<void> cleanUpLegacyStreamingModels(Preferences &preferences, QString cacheDir);

} // namespace orvane
