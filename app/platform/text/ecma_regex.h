#pragma once

// Regular expressions with ECMAScript syntax and meaning, over QRegularExpression (PCRE2):
// `\s` is white space as trimWs sees it (Unicode White_Space and U+FEFF), `.` stops at the line
// terminators \n \r U+2028 U+2029, `^` / `$` are the ends of the input unless Multiline is set,
// `\w \d \b` are ASCII, look-behind works (fixed length, as PCRE2 requires). Positions are UTF-16
// code units. Construction compiles the pattern once, so keep patterns that are used often in a
// static const.

#include "platform/text/ecma_match.h"

#include <QFlags>
#include <QList>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <functional>

namespace orvane {

class EcmaRegex
{
public:
    /// The ECMAScript flags i, m and s. Global matching is chosen through the call
    /// (allMatches, replace) rather than a flag.
    enum Flag {
        NoFlags = 0x0,
        CaseInsensitive = 0x1, ///< i
        Multiline = 0x2, ///< m: ^ and $ also at line terminators
        DotAll = 0x4, ///< s: . also matches line terminators
    };
    Q_DECLARE_FLAGS(Flags, Flag)

    /// Builds the replacement text for one match.
    using Replacer = std::function<QString(const EcmaMatch &)>;

    /// Compiles `pattern`; see isValid for errors.
    explicit EcmaRegex(const QString &pattern, Flags flags = NoFlags);

    /// True when the pattern compiled.
    bool isValid() const { return m_error.isEmpty(); }
    /// Why the pattern did not compile; empty when it did.
    QString errorString() const { return m_error; }
    /// The pattern as given.
    QString pattern() const { return m_pattern; }
    /// The flags as given.
    Flags flags() const { return m_flags; }
    /// Number of capturing groups.
    int captureCount() const { return m_re.captureCount(); }

    /// The first match that starts at or after `offset` (earlier text is still seen by
    /// look-behind and `^`). An offset inside a surrogate pair moves past the pair.
    EcmaMatch match(const QString &subject, qsizetype offset = 0) const;
    /// True when the pattern matches anywhere in `subject`.
    bool test(const QString &subject) const { return match(subject).hasMatch(); }
    /// Every match from `offset` on, left to right, as a global ECMAScript regex finds them: after
    /// an empty match the search goes on one code unit (one code point) further.
    QList<EcmaMatch> allMatches(const QString &subject, qsizetype offset = 0) const;

    /// `subject` with every match replaced by `replacement`, in which $$, $&, $`, $', $1..$99 and
    /// $<name> are expanded as in ECMAScript. Use the Replacer overload to insert literal text.
    QString replace(const QString &subject, const QString &replacement) const;
    /// `subject` with every match replaced by what `replacer` returns for it.
    QString replace(const QString &subject, const Replacer &replacer) const;
    /// As replace, for the first match only.
    QString replaceFirst(const QString &subject, const QString &replacement) const;
    /// As replace, for the first match only.
    QString replaceFirst(const QString &subject, const Replacer &replacer) const;

    /// The pieces of `subject` between matches, as ECMAScript's split without captured groups:
    /// an empty match at the start or end of a piece does not split, and an empty subject gives
    /// no piece when the pattern matches it, else one empty piece.
    QStringList split(const QString &subject) const;

private:
    EcmaMatch matchPrepared(const QString &subject, const QString &prepared, qsizetype offset) const;
    QList<EcmaMatch> matchesPrepared(const QString &subject, const QString &prepared, qsizetype offset,
                                     bool firstOnly) const;
    QString replaceMatches(const QString &subject, const QList<EcmaMatch> &matches, const Replacer &replacer) const;
    QString expand(const QString &replacement, const EcmaMatch &match) const;

    QString m_pattern;
    Flags m_flags;
    QRegularExpression m_re;
    QString m_error;
    bool m_hasNamedGroups = false;
};

} // namespace orvane

Q_DECLARE_OPERATORS_FOR_FLAGS(orvane::EcmaRegex::Flags)
