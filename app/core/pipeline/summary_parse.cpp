/*
 * Sorts the lines of an answer into key points and one title, and shortens the title in stages.
 * Marks are stripped first; a result within the limit is returned as it is, and otherwise the
 * first sentence is tried before whole words are packed up to the limit.
 */
#include "core/pipeline/summary_parse.h"

#include "platform/text/ecma_regex.h"
#include "platform/text/trim.h"

namespace orvane {
namespace {

// Counted in UTF-16 units; the ellipsis after a word cut comes on top.
constexpr qsizetype kTitleLimit = 64;

QString firstNonEmptyLine(const QString &text)
{
    const QStringList lines = text.split(u'\n');
    for (const QString &line : lines) {
        const QString trimmed = trimWs(line);
        if (!trimmed.isEmpty())
            return trimmed;
    }
    return trimWs(text);
}

} // namespace

SummaryResult parseSummary(const QString &text)
{
    // The white space after the mark is required, so "**Plan**" and "3.5 million" are not bullets.
    static const EcmaRegex bullet(QStringLiteral(R"(^\s*([-*•]|\d+[.)])\s+)"));
    SummaryResult result;
    const QStringList lines = text.split(u'\n');
    for (const QString &raw : lines) {
        const QString line = trimWs(raw);
        if (line.isEmpty())
            continue;
        // A line that shortens to nothing, such as "##", leaves the title empty, so the next line
        // without a bullet is tried.
        if (bullet.test(line))
            result.lines.append(trimWs(bullet.replaceFirst(line, [](const EcmaMatch &) { return QString(); })));
        else if (result.title.isEmpty())
            result.title = conciseTitle(line);
    }
    return result;
}

QString conciseTitle(const QString &text)
{
    static const EcmaRegex headingMarks(QStringLiteral(R"(^#+\s*)"));
    static const EcmaRegex titleLabel(QStringLiteral(R"(^title\s*[:\-]\s*)"), EcmaRegex::CaseInsensitive);
    static const EcmaRegex firstSentence(QStringLiteral(R"(^(.+?[.!?])(?:\s|$))"));
    static const EcmaRegex trailingStops(QStringLiteral(R"([.!?]+$)"));
    static const EcmaRegex whiteSpace(QStringLiteral(R"(\s+)"));
    const auto nothing = [](const EcmaMatch &) { return QString(); };

    QString s = firstNonEmptyLine(text);
    // The label is matched at the start of the line, so the marks before it must go first: "##
    // **Title:** Plan" becomes "Title: Plan", then "Plan".
    s = headingMarks.replaceFirst(s, nothing);
    s.remove(u'*');
    s = trimWs(titleLabel.replaceFirst(s, nothing));
    if (s.size() <= kTitleLimit)
        return s;

    // A stop ends the sentence only before white space or the end, so "3.5" does not split.
    const EcmaMatch sentence = firstSentence.match(s);
    if (sentence.hasMatch() && sentence.capturedLength(1) <= kTitleLimit)
        return trimWs(trailingStops.replaceFirst(sentence.captured(1), nothing));

    QString collected;
    for (const QString &word : whiteSpace.split(s)) {
        if (word.isEmpty())
            continue;
        if (collected.isEmpty())
            collected = word;
        else if (collected.size() + 1 + word.size() <= kTitleLimit)
            collected += u' ' + word;
        else
            break;
    }
    if (collected.isEmpty())
        collected = trimWsEnd(s.left(kTitleLimit));
    return collected + QChar(0x2026);
}

} // namespace orvane
