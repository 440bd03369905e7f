/*
 * Builds and finds attachment references in note text, and reduces image tokens to their
 * alternative text. Two patterns drive it all, each compiled once on first use; the reference
 * pattern serves both the search inside a text and, with anchors added, the test of a whole text.
 */
#include "core/data/attachments/attachment_refs.h"

#include "platform/text/ecma_regex.h"

namespace orvane {

const QString kAttachmentRefPattern = QStringLiteral("attachments/([0-9a-f]{32})\\.(jpg|png)");
const QString kImageTokenPattern = QStringLiteral("!\\[([^\\]]*)\\]\\(([^\\s)]+)\\)");

namespace {
const EcmaRegex &refRe()
{
    static const EcmaRegex re(kAttachmentRefPattern);
    return re;
}
const EcmaRegex &wholeRefRe()
{
    // The anchors refuse extra characters: a reference followed by "x" is found by the search but
    // is not parsed here.
    static const EcmaRegex re(QStringLiteral("^") + kAttachmentRefPattern + QStringLiteral("$"));
    return re;
}
const EcmaRegex &imageTokenRe()
{
    static const EcmaRegex re(kImageTokenPattern);
    return re;
}
} // namespace

QString attachmentRef(const QString &id, const QString &ext)
{
    return QStringLiteral("attachments/") + id + QLatin1Char('.') + ext;
}

QStringList referencedAttachmentIds(const QString &text)
{
    QStringList ids;
    for (const auto &m : refRe().allMatches(text)) {
        const QString id = m.captured(1);
        if (!ids.contains(id))
            ids.append(id);
    }
    return ids;
}

QList<AttachmentKey> referencedAttachments(const QString &text)
{
    QList<AttachmentKey> refs;
    QStringList seen;
    for (const auto &m : refRe().allMatches(text)) {
        const QString id = m.captured(1);
        // The id alone decides, so the same id as jpg and later as png yields one jpg record.
        if (seen.contains(id))
            continue;
        seen.append(id);
        refs.append({id, m.captured(2)});
    }
    return refs;
}

std::optional<AttachmentKey> parseAttachmentRef(const QString &text)
{
    const auto m = wholeRefRe().match(text);
    if (!m.hasMatch())
        return std::nullopt;
    return AttachmentKey{m.captured(1), m.captured(2)};
}

QString stripImageTokens(const QString &text)
{
    // "![cat](a.png)" becomes "cat", and "![](a.png)" disappears.
    return imageTokenRe().replace(text, [](const EcmaMatch &m) { return m.captured(1); });
}

} // namespace orvane
