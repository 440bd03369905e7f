#pragma once

// The highlighting library: liborvane_highlight.so, beside libapp.so in the data folder. It holds
// the app's GNU Source-highlight code, so that Source-highlight and Boost.Regex under it are
// mapped on the first code block highlighted instead of when the app starts. SourceHighlighter
// opens it through openSideLibrary; nothing else calls these entries.
//
// Both sides are built together from this tree, so the entries take Qt types. No exception
// crosses between them: each entry hands back the reason of a failure.

#include "core/text/code_highlight.h"

#include <QHash>
#include <QString>

namespace orvane {

/// The highlighting library's file name and its entries.
inline constexpr char kHighlightLibraryName[] = "liborvane_highlight.so";
inline constexpr char kHighlightDataDirEntry[] = "orvane_highlight_data_dir";
inline constexpr char kHighlightLanguagesEntry[] = "orvane_highlight_languages";
inline constexpr char kHighlightParseEntry[] = "orvane_highlight_parse";

} // namespace orvane

extern "C" {
/// Source-highlight's configured folder of definitions.
typedef QString (*OrvaneHighlightDataDir)();
/// The languages of the lang.map in `dir`, each with its definition file; empty when the map cannot
/// be read.
typedef QHash<QString, QString> (*OrvaneHighlightLanguages)(const QString &dir);
/// The tree of `code` under the definition `file` in `dir`. False when the definition cannot be
/// read or the code cannot be matched, with the library's reason in `error`.
typedef bool (*OrvaneHighlightParse)(const QString &dir, const QString &file, const QString &code,
                                     orvane::HlResult *result, QString *error);
}
