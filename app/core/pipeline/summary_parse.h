#pragma once

// Reads a model's (or the cloud service's) summary answer, a title line followed by bullet lines,
// and shortens a line into a note title.

#include <QString>
#include <QStringList>

namespace orvane {

/// A parsed summary: the title (possibly empty) and the key-point lines without their bullets.
struct SummaryResult {
    QString title;
    QStringList lines;

    bool operator==(const SummaryResult &) const = default;
};

/// The bullet lines ("-", "*", "•", "1." or "1)" followed by white space) as key points, and the
/// first other non-empty line, shortened by conciseTitle, as the title; other lines are dropped.
SummaryResult parseSummary(const QString &text);

/// A title of at most 64 characters from the first non-empty line of `text`: heading marks, "*"
/// and a leading "Title:" removed; a longer line gives its first sentence when that fits, else
/// the words that fit followed by "…".
QString conciseTitle(const QString &text);

} // namespace orvane
