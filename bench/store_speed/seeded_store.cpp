/*
 * Produces repeatable text and the database files the benchmark rows run on. TextSource builds a
 * fixed vocabulary and draws from it with a seeded generator. seedStore lets the app create the
 * schema, fills the file through a raw connection in one transaction, moves the log into the main
 * file and copies that file for the peer. Note ids and times differ between runs of the program;
 * the texts depend on the seed alone.
 */
#include "seeded_store.h"

#include "core/data/orvane_database.h"
#include "crdt/hlc.h"
#include "platform/time/clock.h"
#include "raw_db.h"
#include "support/sync_wait.h"

#include <QFile>
#include <QSet>
#include <QUuid>

#include <algorithm>
#include <cmath>

namespace orvane::bench {

namespace {

constexpr int kVocabularySize = 4000;

const char *const kOnsets[] = {"b", "c", "d", "f", "g", "h", "k", "l", "m", "n", "p", "r", "s", "t", "v", "w",
                               "br", "ch", "cl", "dr", "fl", "gr", "pl", "pr", "sh", "st", "th", "tr"};
const char *const kVowels[] = {"a", "e", "i", "o", "u", "ai", "ea", "ou"};
const char *const kCodas[] = {"", "", "", "n", "r", "s", "t", "l", "m", "nd", "st", "ck"};

} // namespace

TextSource::TextSource(unsigned seed)
    : m_random(seed)
{
    // The vocabulary is the same for every seed, so that queries find the same words.
    std::mt19937 words(12345);
    QSet<QString> seen;
    while (m_vocabulary.size() < kVocabularySize) {
        // One to three syllables, each made of an onset, a vowel and a coda.
        const int syllables = 1 + int(words() % 3);
        QString word;
        for (int s = 0; s < syllables; ++s) {
            word += QLatin1StringView(kOnsets[words() % std::size(kOnsets)]);
            word += QLatin1StringView(kVowels[words() % std::size(kVowels)]);
            word += QLatin1StringView(kCodas[words() % std::size(kCodas)]);
        }
        // Words of at least three letters, without duplicates, so every rank stands for a
        // different word and a three-letter prefix can be cut from each.
        if (word.size() >= 3 && !seen.contains(word)) {
            seen.insert(word);
            m_vocabulary.append(word);
        }
    }
    double total = 0;
    // Rank r weighs 1 / (r + 1), so the running sums are 1, 1.5, 1.83 and so on. Dividing by the
    // total, about 8.87 for 4000 words, turns them into shares that rise to 1.
    for (int rank = 0; rank < kVocabularySize; ++rank) {
        total += 1.0 / double(rank + 1);
        m_cumulative.push_back(total);
    }
    for (double &value : m_cumulative)
        value /= total;
}

QString TextSource::words(int count)
{
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    QStringList picked;
    picked.reserve(count);
    for (int i = 0; i < count; ++i) {
        // Finds the first share not below the draw. Rank 0 covers draws up to about 0.113, so it
        // gets some 11 percent of the words; a draw of 0.15 falls to rank 1, whose share ends near
        // 0.169.
        const auto found = std::lower_bound(m_cumulative.begin(), m_cumulative.end(), unit(m_random));
        // Keeps the index inside the vocabulary even if the search ends past the last share.
        const auto rank = std::min<std::ptrdiff_t>(found - m_cumulative.begin(), kVocabularySize - 1);
        picked.append(m_vocabulary.at(rank));
    }
    return picked.join(u' ');
}

int TextSource::uniform(int low, int high)
{
    return std::uniform_int_distribution<int>(low, high)(m_random);
}

QString seededClockText()
{
    // Computed on the first call and kept for the life of the process, so all files seeded by one
    // process carry the same clock text.
    static const QString text
        = Hlc(Clock::current().nowMicros() - 24LL * 3600 * 1000 * 1000 + 1, 0, kBenchNode).toString();
    return text;
}

void seedStore(const QString &path, const QString &peerPath, const StoreShape &shape)
{
    {
        // Opening creates the schema; the app's connection is closed again before the raw one
        // opens the file.
        auto database = test::syncWait(OrvaneDatabase::open(kBenchKey, kBenchNode, path));
        test::syncWait(database->close());
    }
    RawDb raw(path, kBenchKey);
    TextSource text(shape.seed);
    const QByteArray clock = seededClockText().toUtf8();
    const QByteArray node = kBenchNode.toUtf8();
    const QByteArray notebook = kBenchNotebook.toUtf8();
    const qint64 createdAt = Clock::current().nowMillis() - 30LL * 24 * 3600 * 1000;

    // A single transaction spares a commit for each inserted row.
    raw.exec("BEGIN");
    if (shape.withNotebook) {
        RawStatement &insert = raw.statement(
            "INSERT INTO notebooks (id, name, position, created_at, hlc, node_id, modified) VALUES (?1, 'Notes', "
            "1000.0, ?2, ?3, ?4, ?3)");
        insert.bindText(1, notebook);
        insert.bindInt(2, createdAt);
        insert.bindText(3, clock);
        insert.bindText(4, node);
        insert.step();
        insert.reset();
    }
    RawStatement &insertNote = raw.statement(
        "INSERT INTO notes (id, notebook_id, title, preview, summary, style, position, created_at, updated_at, "
        "pending, pinned, hlc, node_id, modified) VALUES (?1, ?2, ?3, ?4, '', 'outline', ?5, ?6, ?6, 0, 0, ?7, ?8, "
        "?7)");
    RawStatement &insertBlock = raw.statement(
        "INSERT INTO note_blocks (id, note_id, position, type, text, indent, hlc, node_id, modified) "
        "VALUES (?1, ?2, ?3, 'paragraph', ?4, 0, ?5, ?6, ?5)");
    RawStatement &insertSearch
        = raw.statement("INSERT INTO notes_fts (rowid, note_id, title, body) VALUES (?1, ?2, ?3, ?4)");
    for (int i = 0; i < shape.notes; ++i) {
        const QByteArray id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUtf8();
        const QString title = text.words(text.uniform(2, 6));
        QStringList blocks;
        for (int b = 0; b < shape.blocksPerNote; ++b)
            blocks.append(text.words(text.uniform(6, 24)));
        const QByteArray titleUtf8 = title.toUtf8();
        insertNote.bindText(1, id);
        insertNote.bindText(2, notebook);
        insertNote.bindText(3, titleUtf8);
        // The preview is the first 120 characters of the first block; value(0) yields an empty
        // string for a note without blocks.
        insertNote.bindText(4, blocks.value(0).left(120).toUtf8());
        insertNote.bindDouble(5, double(i + 1) * 1000.0);
        // Note i is dated i milliseconds after the first one, which lies 30 days back.
        insertNote.bindInt(6, createdAt + i);
        insertNote.bindText(7, clock);
        insertNote.bindText(8, node);
        insertNote.step();
        insertNote.reset();
        // Must be read before the blocks are inserted, since their inserts change the last rowid.
        // The search row takes this rowid, and the peer's search joins on it.
        const qint64 rowid = sqlite3_last_insert_rowid(raw.handle());
        for (int b = 0; b < blocks.size(); ++b) {
            insertBlock.bindText(1, QUuid::createUuid().toString(QUuid::WithoutBraces).toUtf8());
            insertBlock.bindText(2, id);
            insertBlock.bindDouble(3, double(b + 1) * 1000.0);
            insertBlock.bindText(4, blocks.at(b).toUtf8());
            insertBlock.bindText(5, clock);
            insertBlock.bindText(6, node);
            insertBlock.step();
            insertBlock.reset();
        }
        insertSearch.bindInt(1, rowid);
        insertSearch.bindText(2, id);
        insertSearch.bindText(3, titleUtf8);
        insertSearch.bindText(4, blocks.join(u'\n').toUtf8());
        insertSearch.step();
        insertSearch.reset();
    }
    raw.exec("COMMIT");
    // Moves the write-ahead log into the main file. Without it the copy below, which takes that
    // one file, could lack committed rows.
    raw.exec("PRAGMA wal_checkpoint(TRUNCATE)");
    // QFile::copy does not overwrite, so a copy left from an earlier run goes first.
    QFile::remove(peerPath);
    if (!QFile::copy(path, peerPath))
        throw RawDbError("could not copy the seeded store to " + peerPath.toStdString());
}

} // namespace orvane::bench
