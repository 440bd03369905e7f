/*
 * Builds the line from up to two names. Blankness is tested on trimmed text, but names join
 * untrimmed: "Work" and " " give "WORK".
 */
#include "features/notes/note_breadcrumb.h"

#include "platform/text/trim.h"

#include <QStringList>

namespace orvane {

QString noteBreadcrumb(const std::optional<QString> &notebookName, const std::optional<QString> &folderName)
{
    QStringList parts;
    for (const std::optional<QString> &part : {notebookName, folderName}) {
        if (part && !trimWs(*part).isEmpty())
            parts.append(*part);
    }
    return parts.join(QStringLiteral(" · ")).toUpper();
}

} // namespace orvane
