#pragma once

// The app's syntax highlighter, over GNU Source-highlight. It knows the languages of
// Source-highlight's own lang.map (cs, java, cpp, c, javascript, python, go, ruby, php, sql, json,
// bash, xml, css, ...) plus ours: typescript, dart, kotlin, swift and yaml, whose definitions ship
// inside the library as resources (:/Orvane/highlight) and are written to a private temporary
// folder the first time they are needed, since Source-highlight reads definitions from files.
//
// Source-highlight names pieces by elements ("keyword", "preproc", "function", ...); they are
// mapped onto the app's class names here, and an identifier marked as a function becomes a
// "title" inside a "function" node. The relevance of a result is the number of characters in
// keyword, built_in, type, title and literal pieces.

#include "core/text/code_highlight.h"

#include <QString>

#include <memory>

namespace orvane {

/// Thrown for a language name the highlighter does not know.
class UnknownLanguageException : public std::runtime_error
{
public:
    explicit UnknownLanguageException(const QString &language);
};

class SourceHighlighter : public SyntaxHighlighter
{
public:
    /// `systemDir` holds Source-highlight's lang.map and definitions (its configured data folder
    /// when empty); `ownDir` our definitions (the resources written out when empty).
    explicit SourceHighlighter(QString systemDir = {}, QString ownDir = {});
    ~SourceHighlighter() override;

    /// Throws UnknownLanguageException for an unknown language and the library's exceptions when a
    /// definition cannot be read or a line cannot be matched.
    HlResult parse(const QString &code, const QString &language) const override;

    /// The definition file and folder of `language`; an empty file for an unknown one.
    struct Definition {
        QString dir;
        QString file;
    };
    Definition definitionOf(const QString &language) const;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

/// The shared instance the app highlights with.
const SyntaxHighlighter &sourceHighlighter();

/// The folder our language definitions were written to; empty when writing them failed.
QString ownHighlightDefinitionsDir();

} // namespace orvane
