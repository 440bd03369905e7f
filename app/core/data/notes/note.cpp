/*
 * Derives two views of stored note data: Markdown written afresh from the blocks on each call, and
 * summary text cut into its non-blank lines.
 */
#include "core/data/notes/note.h"

#include "core/text/markdown_writer.h"
#include "platform/text/trim.h"

namespace orvane {

QString Note::markdown() const
{
    return writeMarkdown(blocks);
}

QStringList splitSummaryLines(const std::optional<QString> &summary)
{
    QStringList lines;
    if (!summary)
        return lines;
    for (const QString &line : summary->split(u'\n')) {
        if (!trimWs(line).isEmpty())
            lines.append(line);
    }
    return lines;
}

} // namespace orvane
