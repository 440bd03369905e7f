#pragma once

#include <QString>
#include <QStringView>

namespace orvane::sql {

enum class TokenType {
    Word,             ///< an unquoted identifier or keyword
    QuotedIdentifier, ///< "name", [name] or `name`
    String,           ///< 'text'
    Blob,             ///< X'hex'
    Number,
    Parameter,        ///< ?, ?NNN, :name, @name, $name
    Punctuation,      ///< operators, parentheses, comma, dot, semicolon
    End,
};

/// One token of a statement text.
struct Token {
    TokenType type = TokenType::End;
    /// The token as written (for a number or a parameter, the text to write back).
    QString text;
    /// The identifier's name or the string's content without quotes; a blob's hex digits.
    QString value;
    /// Position in the statement text, in UTF-16 code units.
    qsizetype offset = 0;

    /// Whether this is the unquoted word `keyword` (any letter case).
    bool isWord(QStringView keyword) const
    {
        return type == TokenType::Word && text.compare(keyword, Qt::CaseInsensitive) == 0;
    }
    /// Whether this is the punctuation `symbol`.
    bool is(QStringView symbol) const { return type == TokenType::Punctuation && text == symbol; }
};

} // namespace orvane::sql
