#pragma once

// The speech-model sizes and their whisper.cpp model files in the model store.

#include "core/app/capture_settings.h"

#include <QString>

namespace orvane {

/// The speech model name of a size: "base", "small" or "large-v3-turbo".
QString asrModelName(AsrModel model);

/// The file of a speech model: "ggml-" + name + ".bin"; also its key in the manifest.
QString asrModelFileName(const QString &speechModelName);

} // namespace orvane
