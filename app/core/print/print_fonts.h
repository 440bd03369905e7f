#pragma once

// The font-face rules of the printable page: each bundled font file embedded as a data URL, so
// the page prints in the app's own type without reaching outside its folder. The files are the
// Latin subsets; text in other scripts falls back along each family's stack (Georgia, Consolas
// or the generic family).
//
//   const QString fontCss = co_await _fontFaces();
//
// The files are read and encoded once per process, off the UI thread; every later call gets the
// same text.

#include <QCoroTask>
#include <QString>

namespace orvane {

/// The rules for the bundled fonts under kOrvaneFontsFolder, in their fixed order. A file that
/// is missing or is no font file is left out; the others are still written.
QCoro::Task<QString> _fontFaces();
/// The same for the files under `fontRoot` (tests point it at a copy). The result is kept per
/// root for the life of the process: one computation, however many calls.
QCoro::Task<QString> _fontFaces(QString fontRoot);

/// The rule of one face: "@font-face{font-family:'<family>';src:url(data:<mime>;base64,…)
/// format('<format>');font-weight:<weight>;font-style:<style>}", the MIME type and format read
/// from the bytes (woff2, woff, truetype or opentype); empty when the bytes are no font file.
QString fontFaceRule(const QString &family, int weight, bool italic, const QByteArray &bytes);

} // namespace orvane
