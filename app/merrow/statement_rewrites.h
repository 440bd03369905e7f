#pragma once

// The replicated store's rewritten statements, kept by statement text. How a write is rewritten
// (the clock's placeholders added, a DELETE turned into a tombstone) depends only on its text and
// on how many arguments come with it, and how a read's placeholders are numbered only on its text,
// so each text is parsed and rewritten once. Bounded: the entries used least recently go first.
// Used on the UI thread by one store (Merrow) and the executors it hands out.
//
//   if (const auto *known = rewrites.write(sql, arguments.size())) … run known->sql
//   else … parse, rewrite, rewrites.keepWrite(sql, arguments.size(), rewrite), run it

#include <QCache>
#include <QString>

#include <utility>

namespace orvane {

class StatementRewrites
{
public:
    /// How many writes, and how many reads, are kept.
    static constexpr qsizetype kCapacity = 256;

    /// A write as it runs on the connection.
    struct Write {
        /// The text sent to the connection.
        QString sql;
        /// The replicated table a CREATE TABLE, INSERT, UPDATE or DELETE names; empty otherwise.
        QString table;
        /// Whether the write counts as touching `table`.
        bool touches = false;
        /// Whether the clock values are bound after the caller's arguments (INSERT, UPDATE,
        /// DELETE), and whether a tombstone flag comes first (DELETE).
        bool stamped = false;
        bool tombstone = false;
    };

    explicit StatementRewrites(qsizetype capacity = kCapacity);

    /// The kept rewrite of `sql` sent with `argumentCount` arguments; null when there is none. The
    /// pointer holds until the next keepWrite().
    const Write *write(const QString &sql, qsizetype argumentCount) const;
    /// Keeps the rewrite of `sql` sent with `argumentCount` arguments.
    void keepWrite(const QString &sql, qsizetype argumentCount, Write rewrite);

    /// `sql` with its bare placeholders numbered (SqlUtil::transformAutomaticExplicitSql), worked
    /// out on the first request for the text.
    QString read(const QString &sql);

private:
    QCache<std::pair<QString, qsizetype>, Write> m_writes;
    QCache<QString, QString> m_reads;
};

} // namespace orvane
