/*
 * Turns titles and folder names into single path segments and numbers the ones that clash. Callers
 * sanitise first and pass the result to SiblingNames::take, because two different titles can
 * become equal only once they are sanitised.
 */
#include "core/export/export_name.h"

#include "platform/text/trim.h"

#include <QRegularExpression>

namespace orvane {

namespace {

bool illegalInName(QChar c)
{
    switch (c.unicode()) {
    case u'\\': case u'/': case u':': case u'*': case u'?': case u'"': case u'<': case u'>': case u'|':
        return true;
    default:
        return c.unicode() < 0x20;
    }
}

} // namespace

QString sanitizeExportName(const QString &name, const QString &fallback)
{
    // Illegal characters and white space only set a flag; the blank is written when the next kept
    // character arrives. Leading and trailing runs therefore leave nothing, and "a/ b" gives "a
    // b".
    QString collapsed;
    collapsed.reserve(name.size());
    bool inSpace = false;
    for (QChar c : name) {
        if (illegalInName(c) || isWs(c)) {
            inSpace = true;
            continue;
        }
        if (inSpace && !collapsed.isEmpty())
            collapsed.append(u' ');
        inSpace = false;
        collapsed.append(c);
    }
    // Windows drops trailing dots and blanks itself, so 'a.' and 'a' would be one file there.
    qsizetype end = collapsed.size();
    while (end > 0 && (collapsed.at(end - 1) == u'.' || collapsed.at(end - 1) == u' '))
        --end;
    collapsed.truncate(end);
    if (collapsed.isEmpty())
        return fallback;

    // The match ends at a dot or the end of the name: "con.txt" becomes "con_.txt", while
    // "console" stays as it is.
    static const QRegularExpression kReserved(QStringLiteral("^(CON|PRN|AUX|NUL|COM[1-9]|LPT[1-9])(\\.|$)"),
                                              QRegularExpression::CaseInsensitiveOption);
    if (!kReserved.match(collapsed).hasMatch())
        return collapsed;
    const qsizetype dot = collapsed.indexOf(u'.');
    if (dot < 0)
        return collapsed + u'_';
    return collapsed.left(dot) + u'_' + collapsed.mid(dot);
}

QString pathBasename(const QString &path)
{
    QString normal = path;
    normal.replace(u'\\', u'/');
    if (normal.endsWith(u'/'))
        normal.chop(1);
    return normal.mid(normal.lastIndexOf(u'/') + 1);
}

QString SiblingNames::take(const QString &base)
{
    QString candidate = base;
    // Numbered names are checked too: if "a" and "a (2)" are both taken, another "a" becomes "a
    // (3)".
    for (int n = 2; m_taken.contains(candidate.toLower()); ++n)
        candidate = QStringLiteral("%1 (%2)").arg(base).arg(n);
    m_taken.insert(candidate.toLower());
    return candidate;
}

} // namespace orvane
