#pragma once

// The media library: liborvane_media.so, beside libapp.so in the data folder. It holds all of the
// app's FFmpeg code (the prober and the converter), so that FFmpeg and the hundred or so libraries
// it links are mapped on the first probe or conversion instead of when the app starts. The app
// opens it through MediaLibrary; nothing else calls these functions.
//
// Both sides are built together from this tree, so the entries take Qt types. No exception
// crosses between them: each entry catches its failures and hands back the message.

#include "platform/media/audio_file_info.h"

#include <QString>

extern "C" {
/// Probes the local file `path` into `info`. False on failure, with the reason (fit to show) in
/// `error`.
typedef bool (*OrvaneMediaProbe)(const QString &path, orvane::AudioFileInfo *info, QString *error);
/// Converts the best audio track of `inputPath` into the capture WAV at `wavPath` (through
/// `wavPath`.part and a rename). False on failure, with the reason in `error`; nothing is left at
/// `wavPath` then.
typedef bool (*OrvaneMediaConvert)(const QString &inputPath, const QString &wavPath, QString *error);
}

namespace orvane {

/// The media library's file name and its two entries.
inline constexpr char kMediaLibraryName[] = "liborvane_media.so";
inline constexpr char kMediaProbeEntry[] = "orvane_media_probe";
inline constexpr char kMediaConvertEntry[] = "orvane_media_convert";

} // namespace orvane
