#pragma once

// File and folder names for an export that every desktop file system accepts, Windows included:
// an export made here is often opened there. Names are only sanitised, never shortened, so a path
// that is too long fails when it is written, where the user is told.
//
//   SiblingNames names;
//   const QString file = names.take(sanitizeExportName(note.title, u"Untitled note"_s)); // "Idea"
//   names.take(u"idea"_s);                                                                 // "idea (2)"

#include <QSet>
#include <QString>

namespace orvane {

/// `name` made safe as one path segment: the characters \ / : * ? " < > | and U+0000..U+001F
/// become blanks, runs of white space one blank, trimmed, trailing dots and blanks dropped;
/// `fallback` when nothing is left. A reserved device name (CON, PRN, AUX, NUL, COM1..9,
/// LPT1..9, alone or before a dot, any case) gets "_" before its first dot or at its end.
QString sanitizeExportName(const QString &name, const QString &fallback);

/// The last segment of `path`, with backslashes read as "/" and one trailing separator
/// dropped: 'C:\Notes\Work\' gives 'Work', 'C:\' gives 'C:'.
QString pathBasename(const QString &path);

/// Names made unique within one folder of an export. File systems that ignore case (Windows,
/// macOS) would merge 'Idea' and 'idea', so names are compared without case.
class SiblingNames
{
public:
    /// `base`, or the first of "base (2)", "base (3)", … not given yet; the result counts as
    /// given from now on.
    QString take(const QString &base);

private:
    QSet<QString> m_taken;
};

} // namespace orvane
