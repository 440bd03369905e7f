#pragma once

// The AAC library: liborvane_aac.so in the data folder, holding the host's FFmpeg code (the AAC
// encoder), so that FFmpeg and the hundred or so libraries it links are mapped on the first
// encoding instead of when the host starts. EncodePcmFileToAac opens it; nothing else calls it.
//
// Both sides are built together from this tree, so the entry takes Qt types; no exception crosses
// between them.

#include "channels/aac_encoder.h"

extern "C" {
/// EncodePcmFileToAac's work (see channels/aac_encoder.h).
typedef bool (*OrvaneAacEncode)(const QString &pcmPath, const QString &outPath, int sampleRate, int channels,
                                const orvane::EncodeProgress &progress, QString *error);
}

namespace orvane {

/// The AAC library's file name and its entry.
inline constexpr char kAacLibraryName[] = "liborvane_aac.so";
inline constexpr char kAacEncodeEntry[] = "orvane_encode_pcm_to_aac";

} // namespace orvane
