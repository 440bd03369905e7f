#pragma once

// Note store files for the benchmark: the app creates the schema, then notes are written in bulk
// with raw statements (the app would take far longer to fill 100,000 notes), shaped as the app
// stores them: clock columns, positions 1000 apart, blocks and one search row per note.

#include <QString>
#include <QStringList>

#include <random>
#include <vector>

namespace orvane::bench {

/// The key, node ids and notebook every store file of the benchmark uses.
inline const QString kBenchKey = QStringLiteral("store speed benchmark key");
inline const QString kBenchNode = QStringLiteral("5b1d7c0e-2a4f-4e8b-9c3d-6f7a8b9c0d1e");
inline const QString kPeerNode = QStringLiteral("8e9f0a1b-3c4d-4e5f-8a6b-7c8d9e0f1a2b");
inline const QString kBenchNotebook = QStringLiteral("bench-notebook");

/// Deterministic words and sentences: a vocabulary of made-up words drawn with a Zipf law, so that
/// some prefixes are common and others rare, as in real notes.
class TextSource
{
public:
    explicit TextSource(unsigned seed);

    /// `count` words joined by spaces.
    QString words(int count);
    /// The word of rank `rank` (0 is the most frequent).
    QString wordOfRank(int rank) const { return m_vocabulary.at(rank); }
    /// A whole number in [low, high].
    int uniform(int low, int high);

private:
    std::mt19937 m_random;
    QStringList m_vocabulary;
    std::vector<double> m_cumulative;
};

/// What a seeded file holds.
struct StoreShape {
    int notes = 0;
    int blocksPerNote = 10;
    /// Whether the notebook row is written (the changeset file leaves it out, so that its record
    /// count is exactly notes × (1 + blocks)).
    bool withNotebook = true;
    unsigned seed = 1;
};

/// Creates the file at `path` through the app (schema) and fills it with `shape` in bulk; then
/// copies it byte for byte to `peerPath`. Each side of a row works on its own copy: a connection
/// empties its page cache whenever another one has written to its file, so sharing one file would
/// make every write of one side cool the other side's cache, which the app never meets.
void seedStore(const QString &path, const QString &peerPath, const StoreShape &shape);

/// The clock text the seeded rows carry: a day before now, on the benchmark's node.
QString seededClockText();

} // namespace orvane::bench
