#pragma once

// The bundled font files (Newsreader, Hanken Grotesk, JetBrains Mono) live in the app's
// resources under :/Orvane/assets/fonts. They are registered with the font database once per
// process and made reachable under the theme's logical family names ("Newsreader",
// "HankenGrotesk", "JetBrainsMono"), whatever family names the files themselves carry.

#include <QString>
#include <QStringList>

namespace orvane {

/// The resource folder of the bundled fonts.
inline constexpr char16_t kOrvaneFontsFolder[] = u":/Orvane/assets/fonts";

/// Registers the bundled fonts; later calls do nothing. Returns the files that could not be
/// loaded (empty when all were); text then falls back to the system's fonts.
QStringList registerOrvaneFonts();

/// The family a logical family name resolves to once the fonts are registered.
QString resolvedFamily(const QString &logicalFamily);

} // namespace orvane
