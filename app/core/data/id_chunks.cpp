/*
 * Cuts id lists into chunks and writes the matching placeholders for each chunk's statement.
 */
#include "core/data/id_chunks.h"

#include <algorithm>

namespace orvane {

QList<QStringList> chunkIds(const QStringList &ids, qsizetype size)
{
    // A step of 0 would never end the loop; 5 ids with size 2 give 2, 2 and 1.
    size = std::max<qsizetype>(size, 1);
    QList<QStringList> chunks;
    for (qsizetype start = 0; start < ids.size(); start += size)
        chunks.append(ids.mid(start, size));
    return chunks;
}

QString numberedPlaceholders(qsizetype count)
{
    QString text;
    for (qsizetype i = 1; i <= count; ++i) {
        if (i > 1)
            text += QStringLiteral(", ");
        text += QLatin1Char('?') + QString::number(i);
    }
    return text;
}

} // namespace orvane
