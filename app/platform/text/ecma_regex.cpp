/*
 * Matches, replaces in and splits UTF-16 text with a pattern that the constructor translates to
 * PCRE2 and compiles. The public operations first make a copy of the subject fit for UTF mode,
 * once per call, and pass it down beside the original: the copy is what PCRE2 searches, the
 * original is what output is cut from. That works only because both have the same length and
 * positions. Replacement collects its matches first and then stitches the text together, while
 * splitting searches as it goes.
 */
#include "platform/text/ecma_regex.h"

#include "platform/text/ecma_pattern.h"

namespace orvane {

namespace {

using namespace Qt::StringLiterals;

// PCRE2 runs in UTF mode and refuses a subject with a lone surrogate, which a text cut at a code
// unit limit can hold. The matcher gets a copy with each lone surrogate replaced by U+FFFD: one
// code unit for one, so positions stay the same and `.` or `\S` still match it.
QString withoutLoneSurrogates(const QString &text)
{
    // Stays null until the first lone surrogate is found, so well-formed text is returned shared,
    // without a copy.
    QString copy;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (!c.isSurrogate())
            continue;
        // A proper pair is stepped over whole; otherwise its low half would be looked at by itself
        // next and taken for a lone one.
        if (c.isHighSurrogate() && i + 1 < n && text.at(i + 1).isLowSurrogate()) {
            ++i;
            continue;
        }
        if (copy.isNull())
            copy = text;
        copy[i] = QChar::ReplacementCharacter;
    }
    return copy.isNull() ? text : copy;
}

bool isAsciiDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

} // namespace

EcmaRegex::EcmaRegex(const QString &pattern, Flags flags)
    : m_pattern(pattern)
    , m_flags(flags)
{
    // Multiline and DotAll are already written into the translated pattern, so only
    // case-insensitivity is passed on as a Qt option below.
    const auto translation =
        detail::translateEcmaPattern(pattern, flags.testFlag(Multiline), flags.testFlag(DotAll));
    if (!translation.error.isEmpty()) {
        m_error = translation.error;
        return;
    }
    // No UseUnicodePropertiesOption: \w, \d and \b stay ASCII as in ECMAScript.
    m_re.setPattern(translation.pattern);
    m_re.setPatternOptions(flags.testFlag(CaseInsensitive) ? QRegularExpression::CaseInsensitiveOption
                                                           : QRegularExpression::NoPatternOption);
    if (!m_re.isValid()) {
        // The two-argument arg() substitutes in one pass, so a "%2" inside the pattern itself is
        // left alone.
        m_error = u"Invalid regular expression /%1/: %2"_s.arg(pattern, m_re.errorString());
        return;
    }
    // Qt lists a name for every group, with an empty string for unnamed ones and for the whole
    // match, so a non-empty list alone does not prove that a named group exists.
    const QStringList names = m_re.namedCaptureGroups();
    m_hasNamedGroups = std::any_of(names.cbegin(), names.cend(), [](const QString &n) { return !n.isEmpty(); });
}

EcmaMatch EcmaRegex::match(const QString &subject, qsizetype offset) const
{
    return matchPrepared(subject, withoutLoneSurrogates(subject), offset);
}

EcmaMatch EcmaRegex::matchPrepared(const QString &subject, const QString &prepared, qsizetype offset) const
{
    // An offset equal to the size is let through, because an empty match or `$` can still succeed
    // there.
    if (!isValid() || offset > prepared.size())
        return {};
    offset = std::max<qsizetype>(offset, 0);
    // PCRE2 cannot start inside a pair; ECMAScript would try the low half alone, which no
    // pattern of ours means to match.
    if (offset > 0 && offset < prepared.size() && prepared.at(offset - 1).isHighSurrogate()
        && prepared.at(offset).isLowSurrogate())
        ++offset;
    // Skipping the subject check is allowed only for valid UTF-16 and an offset outside a pair.
    // `prepared` must therefore come from withoutLoneSurrogates, and the step above must stay
    // before this call.
    return EcmaMatch(subject,
                     m_re.match(prepared, offset, QRegularExpression::NormalMatch,
                                QRegularExpression::DontCheckSubjectStringMatchOption));
}

QList<EcmaMatch> EcmaRegex::allMatches(const QString &subject, qsizetype offset) const
{
    return matchesPrepared(subject, withoutLoneSurrogates(subject), offset, false);
}

QList<EcmaMatch> EcmaRegex::matchesPrepared(const QString &subject, const QString &prepared, qsizetype offset,
                                            bool firstOnly) const
{
    QList<EcmaMatch> matches;
    qsizetype pos = offset;
    while (pos <= prepared.size()) {
        EcmaMatch m = matchPrepared(subject, prepared, pos);
        if (!m.hasMatch())
            break;
        const qsizetype start = m.capturedStart();
        const qsizetype end = m.capturedEnd();
        matches.append(std::move(m));
        if (firstOnly)
            break;
        // Without the extra step an empty match would be found again forever. With `a*` on "baa"
        // the matches are 0-0, 1-3 and 3-3; then pos becomes 4, past the size, and the loop ends.
        pos = end == start ? end + 1 : end;
    }
    return matches;
}

QString EcmaRegex::replace(const QString &subject, const QString &replacement) const
{
    return replace(subject, [&](const EcmaMatch &m) { return expand(replacement, m); });
}

QString EcmaRegex::replace(const QString &subject, const Replacer &replacer) const
{
    return replaceMatches(subject, matchesPrepared(subject, withoutLoneSurrogates(subject), 0, false), replacer);
}

QString EcmaRegex::replaceFirst(const QString &subject, const QString &replacement) const
{
    return replaceFirst(subject, [&](const EcmaMatch &m) { return expand(replacement, m); });
}

QString EcmaRegex::replaceFirst(const QString &subject, const Replacer &replacer) const
{
    return replaceMatches(subject, matchesPrepared(subject, withoutLoneSurrogates(subject), 0, true), replacer);
}

QString EcmaRegex::replaceMatches(const QString &subject, const QList<EcmaMatch> &matches,
                                  const Replacer &replacer) const
{
    // With nothing to replace, the subject is returned shared and the replacer is not called.
    if (matches.isEmpty())
        return subject;
    QString out;
    out.reserve(subject.size());
    qsizetype pos = 0;
    for (const EcmaMatch &m : matches) {
        // Needs matches in ascending order without overlap, as matchesPrepared yields them;
        // otherwise the length would be negative.
        out += QStringView(subject).sliced(pos, m.capturedStart() - pos);
        out += replacer(m);
        pos = m.capturedEnd();
    }
    out += QStringView(subject).sliced(pos);
    return out;
}

QString EcmaRegex::expand(const QString &replacement, const EcmaMatch &match) const
{
    const int groups = match.groupCount();
    const QString &subject = match.subject();
    QString out;
    const qsizetype n = replacement.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = replacement.at(i);
        // A `$` as the last character has nothing to introduce and is copied as it is.
        if (c != u'$' || i + 1 >= n) {
            out += c;
            continue;
        }
        const QChar next = replacement.at(i + 1);
        if (next == u'$') {
            out += u'$';
            ++i;
        } else if (next == u'&') {
            out += match.captured();
            ++i;
        } else if (next == u'`') {
            out += QStringView(subject).first(match.capturedStart());
            ++i;
        } else if (next == u'\'') {
            out += QStringView(subject).sliced(match.capturedEnd());
            ++i;
        } else if (isAsciiDigit(next)) {
            // Two digits win if such a group exists, else one digit is tried. With 3 groups "$12"
            // gives group 1 followed by "2", with 12 groups it gives group 12, and "$01" means
            // group 1. "$0" stays as text.
            const int one = next.unicode() - u'0';
            const bool hasSecond = i + 2 < n && isAsciiDigit(replacement.at(i + 2));
            const int two = hasSecond ? one * 10 + (replacement.at(i + 2).unicode() - u'0') : 0;
            if (hasSecond && two >= 1 && two <= groups) {
                out += match.captured(two);
                i += 2;
            } else if (one >= 1 && one <= groups) {
                out += match.captured(one);
                i += 1;
            } else {
                out += u'$';
            }
        } else if (next == u'<' && m_hasNamedGroups) {
            // Without a closing `>` only the `$` is written here, and the rest follows as ordinary
            // characters.
            const qsizetype close = replacement.indexOf(u'>', i + 2);
            if (close < 0) {
                out += u'$';
            } else {
                out += match.captured(replacement.sliced(i + 2, close - i - 2));
                i = close;
            }
        } else {
            out += u'$';
        }
    }
    return out;
}

QStringList EcmaRegex::split(const QString &subject) const
{
    const QString prepared = withoutLoneSurrogates(subject);
    const qsizetype size = prepared.size();
    if (size == 0)
        return matchPrepared(subject, prepared, 0).hasMatch() ? QStringList() : QStringList{QString(u""_s)};
    QStringList pieces;
    qsizetype p = 0;
    qsizetype q = 0;
    while (q < size) {
        const EcmaMatch m = matchPrepared(subject, prepared, q);
        // An empty match at the very end would add a needless empty piece, so it ends the search.
        if (!m.hasMatch() || m.capturedStart() >= size)
            break;
        // `p` is where the current piece starts and `q` where the search resumes. An empty pattern
        // on "abc" matches at 0 and is skipped, then cuts at 1 and 2, giving "a", "b", "c".
        if (m.capturedEnd() == p) { // an empty match where the piece starts does not split
            q = p + 1;
            continue;
        }
        pieces.append(subject.sliced(p, m.capturedStart() - p));
        p = m.capturedEnd();
        q = p;
    }
    // The rest after the last separator is added even when empty, so "a," split at a comma gives
    // "a" and "".
    pieces.append(subject.sliced(p));
    return pieces;
}

} // namespace orvane
