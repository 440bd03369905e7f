#pragma once

// The app's one AAC encoder client, over the host's channel hub handed over at start-up. Kept for
// the whole run, so that its job numbers keep growing and every progress report finds its job.
//
//   const auto encoder = ref.read(aacAudioEncoderProvider);
//   const std::optional<QString> kept = co_await encoder->encode(pcmPath, outPath, onProgress);

#include "core/media/aac_audio_encoder.h"
#include "platform/channels/app_messenger.h"
#include "platform/state/provider_container.h"

#include <memory>

namespace orvane {

inline const auto aacAudioEncoderProvider = Provider<std::shared_ptr<AacAudioEncoder>>(
    QStringLiteral("aacAudioEncoder"), [](Ref &) { return std::make_shared<AacAudioEncoder>(AppMessenger::current()); });

} // namespace orvane
