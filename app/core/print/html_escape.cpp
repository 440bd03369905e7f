/*
 * Escapes text for HTML in a single pass, so the ampersand of an entity just written is not
 * escaped again.
 */
#include "core/print/html_escape.h"

using namespace Qt::StringLiterals;

namespace orvane {

namespace {

QString escape(const QString &text, bool forText)
{
    QString out;
    // Room for an eighth more, 90 for 80 characters; the string still grows if needed.
    out.reserve(text.size() + text.size() / 8);
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'&':
            out += u"&amp;"_s;
            break;
        case u'<':
            out += u"&lt;"_s;
            break;
        case u'>':
            out += u"&gt;"_s;
            break;
        case u'"':
            out += u"&quot;"_s;
            break;
        case u'\'':
            out += forText ? u"&#39;"_s : u"'"_s;
            break;
        case u'/':
            out += forText ? u"&#47;"_s : u"/"_s;
            break;
        default:
            out += c;
        }
    }
    return out;
}

} // namespace

QString escapeHtmlText(const QString &text)
{
    return escape(text, true);
}

QString escapeHtmlAttribute(const QString &text)
{
    return escape(text, false);
}

QString _lines(const QString &text)
{
    // Line feeds are replaced after escaping, or the tag itself would be escaped: "a<b", line
    // feed, "c" becomes "a&lt;b<br>c".
    return escapeHtmlText(text).replace(u'\n', u"<br>"_s);
}

} // namespace orvane
