#pragma once

// The bundled font files (Newsreader, Hanken Grotesk, JetBrains Mono) live in the app's
// resources under :/Orvane/assets/fonts. They are registered with the font database once per
// process and made reachable under the theme's logical family names ("Newsreader",
// "HankenGrotesk", "JetBrainsMono"), whatever family names the files themselves carry.

#include "core/theme/orvane_type.h"

#include <QString>
#include <QStringList>

#include <array>

namespace orvane {

/// The resource folder of the bundled fonts.
inline constexpr char16_t kOrvaneFontsFolder[] = u":/Orvane/assets/fonts";

/// One bundled font file: the logical family it serves, with its weight and style.
struct OrvaneFontFile {
    const char16_t *logicalFamily;
    /// The file's name inside kOrvaneFontsFolder.
    const char16_t *file;
    int weight;
    bool italic;
};

/// The bundled font files, one per family, weight and style (Latin subsets), in a fixed order.
inline constexpr std::array kOrvaneFontFiles{
    OrvaneFontFile{OrvaneFamilies::serif, u"Newsreader-Regular.woff2", 400, false},
    OrvaneFontFile{OrvaneFamilies::serif, u"Newsreader-Italic.woff2", 400, true},
    OrvaneFontFile{OrvaneFamilies::serif, u"Newsreader-Medium.woff2", 500, false},
    OrvaneFontFile{OrvaneFamilies::serif, u"Newsreader-SemiBold.woff2", 600, false},
    OrvaneFontFile{OrvaneFamilies::sans, u"HankenGrotesk-Regular.woff2", 400, false},
    OrvaneFontFile{OrvaneFamilies::sans, u"HankenGrotesk-Medium.woff2", 500, false},
    OrvaneFontFile{OrvaneFamilies::sans, u"HankenGrotesk-SemiBold.woff2", 600, false},
    OrvaneFontFile{OrvaneFamilies::sans, u"HankenGrotesk-Bold.woff2", 700, false},
    OrvaneFontFile{OrvaneFamilies::mono, u"JetBrainsMono-Regular.ttf", 400, false},
    OrvaneFontFile{OrvaneFamilies::mono, u"JetBrainsMono-Medium.ttf", 500, false},
};

/// Registers the bundled fonts; later calls do nothing. Returns the files that could not be
/// loaded (empty when all were); text then falls back to the system's fonts.
QStringList registerOrvaneFonts();

/// The family a logical family name resolves to once the fonts are registered.
QString resolvedFamily(const QString &logicalFamily);

} // namespace orvane
