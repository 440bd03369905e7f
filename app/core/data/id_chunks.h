#pragma once

// Lists of ids are bound to statements in chunks, so that no statement carries more placeholders
// than the store's convention allows, whatever the list's length.

#include <QList>
#include <QString>
#include <QStringList>

namespace orvane {

/// The most ids one statement binds.
inline constexpr qsizetype kMaxIdsPerStatement = 400;

/// `ids` cut, in order, into consecutive runs of at most `size` ids (`size` below 1 counts as 1);
/// an empty list gives no chunk.
QList<QStringList> chunkIds(const QStringList &ids, qsizetype size = kMaxIdsPerStatement);

/// "?1, ?2, …, ?count": the numbered placeholders of one chunk, each chunk numbered from 1.
QString numberedPlaceholders(qsizetype count);

} // namespace orvane
