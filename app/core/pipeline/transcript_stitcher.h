#pragma once

// Joins the recogniser's texts of consecutive segments into one transcript. A hard segment cut
// repeats the last 2 seconds of audio at the start of the next segment, so neighbouring texts
// overlap by a few words; the longest run of 3 to 14 words at the start of the new text that
// repeats the end of the transcript (ignoring case and surrounding punctuation) is dropped.
// Shorter repeats are kept: two equal words at a seam are as likely to be real speech.

#include <QString>
#include <QStringList>

namespace orvane {

/// The running transcript of one capture or import.
class TranscriptStitcher
{
public:
    /// Appends one segment's text, without the words that repeat the transcript's end. Empty
    /// and white-space-only texts (a failed segment) change nothing.
    void add(const QString &segmentText);

    /// The stitched transcript so far.
    QString text() const { return m_text; }

private:
    static QStringList words(const QString &text);
    static QString norm(const QString &word);
    static int overlapWordCount(const QString &previous, const QString &next);
    static QString dropLeadingWords(const QString &text, int count);

    QString m_text;
};

} // namespace orvane
