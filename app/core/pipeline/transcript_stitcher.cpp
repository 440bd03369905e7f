/*
 * Joins segment texts by comparing whole words: each new text is trimmed, split at white space and
 * matched against the tail of the running transcript. The matched words are cut from the new text
 * and what remains is appended after one space.
 */
#include "core/pipeline/transcript_stitcher.h"

#include "platform/text/trim.h"

#include <algorithm>

namespace orvane {

namespace {
constexpr int kMinOverlapWords = 3;
constexpr int kMaxOverlapWords = 14;

bool isAsciiAlnum(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9');
}
} // namespace

void TranscriptStitcher::add(const QString &segmentText)
{
    QString t = trimWs(segmentText);
    if (t.isEmpty())
        return;
    // The first text is stored with its inner white space as it came; only a text that loses words
    // is rebuilt with single spaces.
    if (m_text.isEmpty()) {
        m_text = t;
        return;
    }
    const int n = overlapWordCount(m_text, t);
    if (n > 0)
        t = dropLeadingWords(t, n);
    // A text that only repeats the transcript's end is empty by now; without this test it would
    // leave a trailing space.
    if (!t.isEmpty())
        m_text += QLatin1Char(' ') + t;
}

QStringList TranscriptStitcher::words(const QString &text)
{
    QStringList out;
    qsizetype start = -1;
    for (qsizetype i = 0; i <= text.size(); ++i) {
        // The loop runs one position past the end so that the last word is closed too. The size
        // test must come first, because at(size) is out of range.
        const bool ws = i == text.size() || isWs(text.at(i).unicode());
        if (ws) {
            if (start >= 0)
                out.append(text.mid(start, i - start));
            start = -1;
        } else if (start < 0) {
            start = i;
        }
    }
    return out;
}

QString TranscriptStitcher::norm(const QString &word)
{
    // Lower-cased, without the runs of characters outside a-z and 0-9 at either end: "Today."
    // and "today," are the same word.
    const QString lower = word.toLower();
    qsizetype begin = 0;
    qsizetype end = lower.size();
    while (begin < end && !isAsciiAlnum(lower.at(begin)))
        ++begin;
    while (end > begin && !isAsciiAlnum(lower.at(end - 1)))
        --end;
    return lower.mid(begin, end - begin);
}

int TranscriptStitcher::overlapWordCount(const QString &previous, const QString &next)
{
    const QStringList a = words(previous);
    const QStringList b = words(next);
    const int longest = int(std::min({a.size(), b.size(), qsizetype(kMaxOverlapWords)}));
    const qsizetype aSize = a.size();
    // Longest run first, so a short match cannot hide a longer one. With "We will meet today." and
    // "we will meet today, at noon" the limit is min(4, 6, 14) = 4; k = 4 matches at once and "at
    // noon" remains.
    for (int k = longest; k >= kMinOverlapWords; --k) {
        bool same = true;
        for (int i = 0; i < k && same; ++i)
            same = norm(a.at(aSize - k + i)) == norm(b.at(i));
        if (same)
            return k;
    }
    return 0;
}

QString TranscriptStitcher::dropLeadingWords(const QString &text, int count)
{
    return words(text).mid(count).join(QLatin1Char(' '));
}

} // namespace orvane
