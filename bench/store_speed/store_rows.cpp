/*
 * Measures the note store against hand-written SQL: creating notes, prefix search, reading a
 * changeset and merging one. Each measurement seeds two identical files, opens one through the app
 * and the other through RawDb, and prepares its inputs before timing starts. interleave then runs
 * both operations round by round in one process, dropping the warm-up rounds and collecting the
 * others in a Row. The round number passed to an operation counts warm-up rounds too, so inputs
 * must cover both kinds.
 */
#include "store_rows.h"

#include "core/data/notes/note_repository.h"
#include "core/data/orvane_database.h"
#include "crdt/crdt_changeset.h"
#include "crdt/hlc.h"
#include "platform/time/clock.h"
#include "raw_db.h"
#include "seeded_store.h"
#include "support/sync_wait.h"

#include <QDir>
#include <QUuid>

#include <chrono>
#include <functional>
#include <memory>

using namespace std::chrono_literals;

namespace orvane::bench {

namespace {

// Warm-up rounds come first in the numbering, so counted entry k of a Side belongs to round k + 5.
// The figures per query in measureLibrary depend on this.
constexpr int kWarmup = 5;
constexpr int kBlocksPerNote = 10;

using ProjectOp = std::function<QCoro::Task<void>(int run)>;
using PeerOp = std::function<void(int run)>;

// CPU time of the whole process, all threads together. Work done on a background thread is
// included, so the figure can exceed the wall time.
double cpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

// Times one project operation from starting its task until it has completed, including any wait
// for other threads. A null `side` marks a warm-up round: the work runs in full but nothing is
// recorded.
QCoro::Task<void> timeProject(const ProjectOp &project, int run, Side *side)
{
    const auto wallStart = std::chrono::steady_clock::now();
    const double cpuStart = cpuMs();
    auto running = project(run);
    co_await running;
    const double cpu = cpuMs() - cpuStart;
    const std::chrono::duration<double, std::milli> wall = std::chrono::steady_clock::now() - wallStart;
    if (side)
        side->runs.push_back(Timing{wall.count(), cpu});
}

// Warm-up runs first, then the counted ones; the side that goes first alternates.
QCoro::Task<void> interleaveTask(int runs, ProjectOp project, PeerOp peer, Row *row)
{
    // Even rounds start with the project, odd ones with the peer, so neither side profits each
    // time from what the other has just warmed or disturbed. A counted round adds one entry to
    // both sides, which keeps their run lists equal in length and aligned by index.
    for (int i = 0; i < kWarmup + runs; ++i) {
        const bool counted = i >= kWarmup;
        const bool projectFirst = i % 2 == 0;
        if (!projectFirst) {
            const Timing timing = timeIt([&] { peer(i); });
            if (counted)
                row->peer.runs.push_back(timing);
        }
        auto measuring = timeProject(project, i, counted ? &row->project : nullptr);
        co_await measuring;
        if (projectFirst) {
            const Timing timing = timeIt([&] { peer(i); });
            if (counted)
                row->peer.runs.push_back(timing);
        }
    }
}

// Blocks until the whole series is done, which is why callers can hand in lambdas that capture
// their local variables by reference. The operations themselves are moved into the coroutine,
// where they survive its suspensions. The limit of two hours covers the series, not one run.
void interleave(int runs, ProjectOp project, PeerOp peer, Row &row)
{
    test::syncWait(interleaveTask(runs, std::move(project), std::move(peer), &row), 2h);
}

QString uuid()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// The project: the app's database and repository over one file.
struct Project {
    // Members are initialized in the order of their declaration, so `database` must stay declared
    // above `repository`, which is built on it.
    explicit Project(const QString &path)
        : database(test::syncWait(OrvaneDatabase::open(kBenchKey, kBenchNode, path)))
        , repository(std::make_unique<NoteRepository>(*database))
    {
    }
    ~Project()
    {
        // The repository goes first because it was built on the database; closing is then awaited
        // while the database object still exists.
        repository.reset();
        test::syncWait(database->close());
    }
    std::unique_ptr<OrvaneDatabase> database;
    std::unique_ptr<NoteRepository> repository;
};

// --- Creating a note of 10 blocks ---

struct NoteInput {
    QString title;
    QStringList blocks;
};

// Titles have 4 words and each of the 10 blocks has 6 to 24, the same block lengths as in the
// seeded notes. Equal seeds give equal texts.
std::vector<NoteInput> noteInputs(int count, unsigned seed)
{
    TextSource text(seed);
    std::vector<NoteInput> inputs;
    for (int i = 0; i < count; ++i) {
        NoteInput input{text.words(4), {}};
        for (int b = 0; b < kBlocksPerNote; ++b)
            input.blocks.append(text.words(text.uniform(6, 24)));
        inputs.push_back(std::move(input));
    }
    return inputs;
}

// Called inside the timed project operation, so building the NewNote counts towards the project's
// time; the texts themselves are generated beforehand.
NewNote newNote(const NoteInput &input)
{
    NewNote note;
    note.title = input.title;
    note.notebookId = kBenchNotebook;
    for (const QString &block : input.blocks)
        note.blocks.append(NoteBlock{QString(), NoteBlockType::paragraph, block, 0});
    return note;
}

// What a program written against SQLite does to store the same note: one transaction with the
// note row, its blocks and its search row, statements prepared once, the next position known.
class PeerWriter
{
public:
    // `firstPosition` is the last position already in use, since create() adds 1000 before
    // writing. With 10,000 seeded notes it is 10,000,000 and the first new note gets 10,001,000.
    PeerWriter(RawDb &raw, double firstPosition)
        : m_raw(raw)
        , m_position(firstPosition)
    {
    }

    // Writes the note, then its blocks, then the search row, all between one BEGIN and one COMMIT.
    // The three statements are prepared on the first call, which falls into the warm-up, and
    // reused from the connection's cache afterwards.
    void create(const NoteInput &input)
    {
        const QByteArray id = uuid().toUtf8();
        const qint64 now = Clock::current().nowMillis();
        // One clock value serves the note and all its blocks, as both the row's clock and its
        // `modified` column.
        const QByteArray clock = Hlc(Clock::current().nowMicros(), 0, kBenchNode).toString().toUtf8();
        const QByteArray node = kBenchNode.toUtf8();
        const QByteArray title = input.title.toUtf8();
        m_position += 1000.0;

        m_raw.exec("BEGIN");
        RawStatement &note = m_raw.statement(
            "INSERT INTO notes (id, notebook_id, folder_id, title, preview, summary, style, position, created_at, "
            "updated_at, raw_transcript, capture_stats, audio_path, audio_duration_ms, pending, hlc, node_id, "
            "modified) VALUES (?1, ?2, NULL, ?3, ?4, '', 'outline', ?5, ?6, ?6, NULL, NULL, NULL, NULL, 0, ?7, ?8, ?7)");
        note.bindText(1, id);
        note.bindText(2, kBenchNotebook.toUtf8());
        note.bindText(3, title);
        note.bindText(4, input.blocks.value(0).left(120).toUtf8());
        note.bindDouble(5, m_position);
        note.bindInt(6, now);
        note.bindText(7, clock);
        note.bindText(8, node);
        note.step();
        note.reset();
        // Read before the block inserts, which would replace it; the search row below has to carry
        // the rowid of its note.
        const qint64 rowid = sqlite3_last_insert_rowid(m_raw.handle());
        RawStatement &block = m_raw.statement(
            "INSERT INTO note_blocks (id, note_id, position, type, text, indent, hlc, node_id, modified) "
            "VALUES (?1, ?2, ?3, 'paragraph', ?4, 0, ?5, ?6, ?5)");
        for (qsizetype b = 0; b < input.blocks.size(); ++b) {
            block.bindText(1, uuid().toUtf8());
            block.bindText(2, id);
            // Blocks sit at 1000, 2000 and so on, in the order of the input.
            block.bindDouble(3, double(b + 1) * 1000.0);
            block.bindText(4, input.blocks.at(b).toUtf8());
            block.bindText(5, clock);
            block.bindText(6, node);
            block.step();
            block.reset();
        }
        RawStatement &search
            = m_raw.statement("INSERT INTO notes_fts (rowid, note_id, title, body) VALUES (?1, ?2, ?3, ?4)");
        search.bindInt(1, rowid);
        search.bindText(2, id);
        search.bindText(3, title);
        search.bindText(4, input.blocks.join(u'\n').toUtf8());
        search.step();
        search.reset();
        m_raw.exec("COMMIT");
    }

private:
    RawDb &m_raw;
    double m_position;
};

// --- Prefix search ---

// Two prefixes each, of words from frequent to rarer ones.
QStringList searchQueries()
{
    // The vocabulary does not depend on the seed, so these words are the ones the seeded notes
    // were drawn from.
    TextSource text(1);
    // Pairs of word ranks: {20, 120} becomes the first three letters of word 20 and the first four
    // of word 120.
    const std::pair<int, int> ranks[] = {{20, 120}, {40, 300}, {60, 200}, {90, 500}, {30, 700}};
    QStringList queries;
    for (const auto &[first, second] : ranks)
        queries.append(text.wordOfRank(first).left(3) + u' ' + text.wordOfRank(second).left(4));
    return queries;
}

// The app's search statement written by hand: the search rows joined to their notes by rowid.
const char *const kPeerSearch
    = "SELECT n.id, n.notebook_id, n.folder_id, n.title, n.preview, n.summary, n.style, n.position, n.created_at, "
      "n.deleted_at, n.audio_path, n.audio_duration_ms, n.audio_backup_id, n.audio_backup_bytes, n.pending, n.pinned "
      "FROM notes_fts JOIN notes n ON n.rowid = notes_fts.rowid WHERE notes_fts MATCH ?1 AND n.is_deleted = 0 "
      "AND n.deleted_at IS NULL AND n.notebook_id NOT IN (SELECT id FROM notebooks WHERE deleted_at IS NOT NULL) "
      "AND (n.folder_id IS NULL OR n.folder_id NOT IN (SELECT id FROM folders WHERE deleted_at IS NOT NULL)) "
      "ORDER BY notes_fts.rank LIMIT 100";

// Turns each piece of the query into a quoted prefix term: bra stoc becomes "bra"* "stoc"*. FTS
// reads terms side by side as AND. Quoting keeps a piece from being taken for an operator, a quote
// inside it is doubled, and repeated spaces leave no empty terms.
QByteArray ftsMatch(const QString &query)
{
    QStringList terms;
    for (const QString &piece : query.split(u' ', Qt::SkipEmptyParts))
        terms.append(u'"' + QString(piece).replace(u'"', QStringLiteral("\"\"")) + QStringLiteral("\"*"));
    return terms.join(u' ').toUtf8();
}

// Copies every found row before counting, so the peer also pays for handing over its results. The
// statement's LIMIT keeps the answer at 100 rows or fewer.
std::size_t peerSearch(RawDb &raw, const QByteArray &match)
{
    RawStatement &statement = raw.statement(kPeerSearch);
    statement.bindText(1, match);
    std::vector<RawRow> rows;
    while (statement.step())
        rows.push_back(readRow(statement.handle()));
    statement.reset();
    return rows.size();
}

// Counts the matches in the search index alone, without the LIMIT and the filters on deleted notes
// and notebooks, so the number can be larger than what a search returns. count(*) yields exactly
// one row, and its value has to be read before the reset.
qint64 matchCount(RawDb &raw, const QByteArray &match)
{
    RawStatement &count = raw.statement("SELECT count(*) FROM notes_fts WHERE notes_fts MATCH ?1");
    count.bindText(1, match);
    count.step();
    const qint64 value = sqlite3_column_int64(count.handle(), 0);
    count.reset();
    return value;
}

// 10000 becomes 10k and 500 stays 500. The division drops the remainder, so 1500 would read 1k.
QString sizeLabel(int notes)
{
    return notes >= 1000 ? QStringLiteral("%1k").arg(notes / 1000) : QString::number(notes);
}

} // namespace

// Gives two rows, create and search, measured in that order on the same pair of files. The search
// therefore runs over the seeded notes plus those that the create rounds have added on each side.
std::vector<Row> measureLibrary(const QString &folder, int notes, const StoreRuns &runs)
{
    const QString path = QDir(folder).filePath(QStringLiteral("library-%1.db").arg(notes));
    const QString peerPath = QDir(folder).filePath(QStringLiteral("library-%1-peer.db").arg(notes));
    // The note count is also the seed, so libraries of different sizes hold different texts.
    seedStore(path, peerPath, StoreShape{notes, kBlocksPerNote, true, unsigned(notes)});
    Project project(path);
    RawDb raw(peerPath, kBenchKey);

    Row create;
    create.work = QStringLiteral("create a note of 10 blocks, %1 notes").arg(sizeLabel(notes));
    if (notes >= 10000)
        create.goal.maxRatio = 2.0;
    {
        // Inputs are needed for warm-up rounds too, because their numbers index the same lists.
        const int total = kWarmup + runs.create;
        // The two sides store different texts of the same shape, drawn from seeds 7 and 8.
        const std::vector<NoteInput> projectInputs = noteInputs(total, 7);
        const std::vector<NoteInput> peerInputs = noteInputs(total, 8);
        PeerWriter peer(raw, double(notes) * 1000.0);
        NoteRepository &repository = *project.repository;
        interleave(
            runs.create,
            [&](int run) -> QCoro::Task<void> {
                auto creating = repository.createNote(newNote(projectInputs.at(run)));
                co_await creating;
            },
            [&](int run) { peer.create(peerInputs.at(run)); }, create);
        create.note = QStringLiteral("%1 runs each; the peer keeps its next position in memory").arg(runs.create);
    }

    Row search;
    search.work = QStringLiteral("prefix search, %1 notes").arg(sizeLabel(notes));
    if (notes == 10000)
        search.goal = Goal{1.2, 5.0};
    else if (notes == 100000)
        search.goal = Goal{std::nullopt, 10.0};
    {
        const QStringList queries = searchQueries();
        QList<QByteArray> matches;
        QList<qint64> counts;
        for (const QString &query : queries) {
            // Match strings and counts are made before timing, so the peer starts from a finished
            // FTS expression while the app receives the plain query.
            matches.append(ftsMatch(query));
            counts.append(matchCount(raw, matches.last()));
        }
        NoteRepository &repository = *project.repository;
        // Adds up the results of both sides. A total of zero means that no search found anything,
        // and the note then says so.
        std::size_t sink = 0;
        interleave(
            runs.search,
            [&](int run) -> QCoro::Task<void> {
                // Rounds walk through the queries in turn. Both sides use the same index, so a
                // round compares the same query.
                auto searching = repository.search(queries.at(run % queries.size()));
                const QList<Note> found = co_await searching;
                sink += std::size_t(found.size());
            },
            [&](int run) { sink += peerSearch(raw, matches.at(run % matches.size())); }, search);
        // Run i searched query i % n; the counted runs start after the warm-up ones.
        QStringList perQuery;
        const qsizetype n = queries.size();
        for (qsizetype q = 0; q < n; ++q) {
            // These two collect the runs of one query; `project` hides the store of that name
            // declared above.
            Side project;
            Side peer;
            // Index of the first counted run that searched query q. With n = 5 and 5 warm-up
            // rounds, q = 2 gives -3 % 5 = -3, plus 5 is 2, so entry 2, which is round 7, and 7 %
            // 5 is 2 again. Adding n is needed because the remainder of a negative number is
            // negative in C++.
            const auto first = std::size_t(((q - kWarmup) % n + n) % n);
            // Each n-th entry from there on belongs to the same query, on both sides alike.
            for (std::size_t i = first; i < search.project.runs.size(); i += std::size_t(n)) {
                project.runs.push_back(search.project.runs[i]);
                peer.runs.push_back(search.peer.runs[i]);
            }
            perQuery.append(QStringLiteral("“%1” (%2 matching notes) %3 ms, peer %4 ms")
                                .arg(queries.at(q))
                                .arg(counts.at(q))
                                .arg(project.medianWall(), 0, 'f', 2)
                                .arg(peer.medianWall(), 0, 'f', 2));
        }
        search.note = QStringLiteral("%1 runs each over %2 queries: %3")
                          .arg(runs.search)
                          .arg(queries.size())
                          .arg(perQuery.join(QStringLiteral("; ")));
        if (sink == 0)
            search.note += QStringLiteral(" (nothing found!)");
    }
    return {create, search};
}

// Reads the complete store as a changeset on both sides. The peer selects all columns of the
// tables the app itself names and copies out each value.
Row measureChangeset(const QString &folder, const StoreRuns &runs)
{
    const QString path = QDir(folder).filePath(QStringLiteral("changeset.db"));
    const QString peerPath = QDir(folder).filePath(QStringLiteral("changeset-peer.db"));
    // 1000 notes with 9 blocks each give 1000 × (1 + 9) = 10,000 records. A notebook row would add
    // one more, so it is left out.
    seedStore(path, peerPath, StoreShape{1000, 9, false, 3});
    Project project(path);
    RawDb raw(peerPath, kBenchKey);

    Row row;
    row.work = QStringLiteral("changeset of 10,000 records");
    row.goal.maxRatio = 1.2;
    row.showCpu = true;
    // Asked for once, outside the timing, so that the peer walks through the list of tables the
    // store reports.
    const QStringList tables = test::syncWait(project.database->crdt().getTables());
    std::size_t sink = 0;
    qsizetype records = 0;
    interleave(
        runs.changeset,
        [&](int) -> QCoro::Task<void> {
            auto reading = project.database->crdt().getChangeset();
            const CrdtChangeset changeset = co_await reading;
            // Each round sets this again; reading does not change the store, so the value of the
            // last round stands for all.
            records = changeset.recordCount();
        },
        [&](int) {
            // Rows of all tables are kept until the round ends, so the peer also holds a whole
            // changeset in memory. Releasing it falls inside the timed call.
            std::vector<std::pair<std::string, std::vector<RawRow>>> changeset;
            for (const QString &table : tables) {
                // A table name cannot be a bound parameter, so it becomes part of the text. Each
                // table thus has its own cached statement.
                RawStatement &select = raw.statement("SELECT * FROM " + table.toStdString());
                std::vector<RawRow> rows;
                while (select.step())
                    rows.push_back(readRow(select.handle()));
                select.reset();
                changeset.emplace_back(table.toStdString(), std::move(rows));
            }
            sink += changeset.size();
        },
        row);
    row.note = QStringLiteral("%1 runs each; %2 records").arg(runs.changeset).arg(records);
    return row;
}

namespace {

// One column value as the peer binds it.
struct PeerValue {
    // `kind` tells which of the fields below holds the value; Null uses none of them.
    enum class Kind { Null, Integer, Real, Text } kind = Kind::Null;
    qint64 integer = 0;
    double real = 0;
    QByteArray text;
};

// One table's upsert and its records. The values of a record stand in the order of the statement's
// placeholders, because peerMerge binds them by index.
struct PeerTable {
    std::string upsert;
    std::vector<std::vector<PeerValue>> records;
};

// The same records in two forms: `changeset` for the store's merge, `peer` already converted for
// binding. A run uses just one of them, since measureMerge builds separate inputs for the two
// sides.
struct MergeInput {
    CrdtChangeset changeset;
    std::vector<PeerTable> peer;
    QByteArray peerModified;
};

// Names come in the order of the table's definition. Each one is copied into a QString before the
// next step, which would invalidate SQLite's pointer.
QStringList columnsOf(RawDb &raw, const QString &table)
{
    QStringList columns;
    RawStatement &info = raw.statement("SELECT name FROM pragma_table_info('" + table.toStdString() + "')");
    while (info.step())
        columns.append(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(info.handle(), 0))));
    info.reset();
    return columns;
}

// The statement the store sends for each record (see Merrow::merge), written once per table.
std::string upsertText(const QString &table, const QStringList &columns)
{
    QStringList names;
    QStringList placeholders;
    QStringList assignments;
    // Placeholders are numbered, so the insert and the update share one bound value. For a table t
    // with columns id and hlc the parts become "id", "hlc" and ?1, ?2 and "id" = ?1, "hlc" = ?2.
    for (qsizetype i = 0; i < columns.size(); ++i) {
        const QString name = u'"' + columns.at(i) + u'"';
        names.append(name);
        placeholders.append(u'?' + QString::number(i + 1));
        assignments.append(name + QStringLiteral(" = ?") + QString::number(i + 1));
    }
    // An existing row with the same id is overwritten if the incoming clock is greater, and
    // otherwise kept as it is; an equal clock changes nothing. The names and lists are filled in
    // by one call, so text already inserted is not searched for markers again.
    return (QStringLiteral("INSERT INTO \"%1\" (%2) VALUES (%3) ON CONFLICT (\"id\") DO UPDATE SET %4 "
                           "WHERE excluded.hlc > \"%1\".hlc")
                .arg(table, names.join(QStringLiteral(", ")), placeholders.join(QStringLiteral(", ")),
                     assignments.join(QStringLiteral(", "))))
        .toStdString();
}

// Integers and doubles keep their type, an invalid or null value becomes Null, and other types are
// bound as their text in UTF-8. An Hlc has to be turned into text by the caller first.
PeerValue peerValue(const QVariant &value)
{
    PeerValue out;
    if (!value.isValid() || value.isNull())
        return out;
    switch (value.metaType().id()) {
    case QMetaType::LongLong:
    case QMetaType::Int:
        out.kind = PeerValue::Kind::Integer;
        out.integer = value.toLongLong();
        break;
    case QMetaType::Double:
        out.kind = PeerValue::Kind::Real;
        out.real = value.toDouble();
        break;
    default:
        out.kind = PeerValue::Kind::Text;
        out.text = value.toString().toUtf8();
        break;
    }
    return out;
}

// 60 notes of 9 blocks from another device, with all columns as a peer's changeset has them.
MergeInput mergeInput(RawDb &raw, TextSource &text, qint64 clockMicros)
{
    // The columns come from the peer's file, so the records follow the schema the app has created.
    // A column without a branch below keeps an invalid QVariant and is bound as NULL.
    const QStringList noteColumns = columnsOf(raw, QStringLiteral("notes"));
    const QStringList blockColumns = columnsOf(raw, QStringLiteral("note_blocks"));
    const qint64 createdAt = Clock::current().nowMillis();
    SqlRows notes;
    SqlRows blocks;
    for (int n = 0; n < 60; ++n) {
        // Ids are new for each record, so a merge of this input inserts rows and does not meet the
        // update branch of the upsert.
        const QString id = uuid();
        // The notes of one input get clocks one microsecond apart, and the blocks of a note share
        // its clock.
        const Hlc clock(clockMicros + n, 0, kPeerNode);
        SqlRow note;
        for (const QString &column : noteColumns) {
            QVariant value;
            if (column == u"id")
                value = id;
            else if (column == u"notebook_id")
                value = kBenchNotebook;
            else if (column == u"title")
                value = text.words(4);
            else if (column == u"preview" || column == u"summary")
                value = QString();
            else if (column == u"style")
                value = QStringLiteral("prose");
            else if (column == u"position")
                value = double(n) * 1000.0 + 0.5;
            else if (column == u"created_at" || column == u"updated_at")
                value = QVariant::fromValue<qint64>(createdAt);
            else if (column == u"pinned" || column == u"pending" || column == u"is_deleted")
                value = QVariant::fromValue<qint64>(0);
            else if (column == u"hlc")
                value = QVariant::fromValue(clock);
            else if (column == u"node_id")
                value = kPeerNode;
            else if (column == u"modified")
                value = clock.toString();
            note.set(column, value);
        }
        notes.append(note);
        // 60 notes with 9 blocks each give 60 + 540 = 600 records.
        for (int b = 0; b < 9; ++b) {
            SqlRow block;
            for (const QString &column : blockColumns) {
                QVariant value;
                if (column == u"id")
                    value = uuid();
                else if (column == u"note_id")
                    value = id;
                else if (column == u"position")
                    value = double(b + 1) * 1000.0;
                else if (column == u"type")
                    value = QStringLiteral("paragraph");
                else if (column == u"text")
                    value = text.words(text.uniform(6, 24));
                else if (column == u"indent" || column == u"is_deleted")
                    value = QVariant::fromValue<qint64>(0);
                else if (column == u"hlc")
                    value = QVariant::fromValue(clock);
                else if (column == u"node_id")
                    value = kPeerNode;
                else if (column == u"modified")
                    value = clock.toString();
                block.set(column, value);
            }
            blocks.append(block);
        }
    }
    MergeInput input;
    input.changeset.insert(QStringLiteral("notes"), notes);
    input.changeset.insert(QStringLiteral("note_blocks"), blocks);
    // The peer stamps what the store stamps: the record's own node and clock, and the merge's
    // clock as `modified`.
    input.peerModified = Hlc(clockMicros + 60, 0, kBenchNode).toString().toUtf8();
    // Converts the records for the peer ahead of time, so that its timed part is left with binding
    // and stepping.
    for (const auto &[table, records] : input.changeset.tables()) {
        PeerTable peerTable;
        // The changeset holds exactly two tables, so what is not `notes` is `note_blocks`.
        peerTable.upsert = upsertText(table, table == u"notes" ? noteColumns : blockColumns);
        for (const SqlRow &record : records) {
            std::vector<PeerValue> values;
            // The order must match the column list given to upsertText, as the position in
            // `values` decides the placeholder.
            for (qsizetype i = 0; i < record.size(); ++i) {
                const QVariant value = record.valueAt(i);
                if (record.columns().at(i) == u"modified")
                    values.push_back(PeerValue{PeerValue::Kind::Text, 0, 0, input.peerModified});
                else if (value.metaType() == QMetaType::fromType<Hlc>())
                    values.push_back(peerValue(value.value<Hlc>().toString()));
                else
                    values.push_back(peerValue(value));
            }
            peerTable.records.push_back(std::move(values));
        }
        input.peer.push_back(std::move(peerTable));
    }
    return input;
}

// Applies one prepared input in a single transaction. IMMEDIATE takes the write lock at the start
// instead of at the first upsert.
void peerMerge(RawDb &raw, const MergeInput &input)
{
    raw.exec("BEGIN IMMEDIATE");
    for (const PeerTable &table : input.peer) {
        RawStatement &upsert = raw.statement(table.upsert);
        for (const auto &record : table.records) {
            for (std::size_t i = 0; i < record.size(); ++i) {
                const PeerValue &value = record[i];
                // SQLite numbers parameters from 1, the vector from 0.
                const int index = int(i) + 1;
                switch (value.kind) {
                case PeerValue::Kind::Null:
                    upsert.bindNull(index);
                    break;
                case PeerValue::Kind::Integer:
                    upsert.bindInt(index, value.integer);
                    break;
                case PeerValue::Kind::Real:
                    upsert.bindDouble(index, value.real);
                    break;
                case PeerValue::Kind::Text:
                    upsert.bindText(index, value.text);
                    break;
                }
            }
            upsert.step();
            // The same statement serves all records of the table, so it is reset before the next
            // one is bound.
            upsert.reset();
        }
    }
    raw.exec("COMMIT");
}

} // namespace

// Merges 600 new records per round into a store of 10,000 notes, which grows by 60 notes on each
// side with every round, warm-up included.
Row measureMerge(const QString &folder, const StoreRuns &runs)
{
    const QString path = QDir(folder).filePath(QStringLiteral("merge.db"));
    const QString peerPath = QDir(folder).filePath(QStringLiteral("merge-peer.db"));
    seedStore(path, peerPath, StoreShape{10000, kBlocksPerNote, true, 4});
    Project project(path);
    RawDb raw(peerPath, kBenchKey);

    Row row;
    row.work = QStringLiteral("merge 600 records");
    row.goal.maxRatio = 1.5;
    row.showCpu = true;
    TextSource text(5);
    // Clock values a little in the past, rising from run to run.
    const qint64 start = Clock::current().nowMicros() - 3600LL * 1000 * 1000;
    // All inputs are built before the first round, so creating texts and ids stays out of the
    // timing.
    std::vector<MergeInput> projectInputs;
    std::vector<MergeInput> peerInputs;
    for (int i = 0; i < kWarmup + runs.merge; ++i) {
        // Rounds start 2000 microseconds apart, with the peer's input 1000 after the project's.
        // One input spans 60 microseconds, so ranges do not overlap: round 0 uses 0 to 60 and 1000
        // to 1060, round 1 begins at 2000.
        projectInputs.push_back(mergeInput(raw, text, start + qint64(i) * 2000));
        peerInputs.push_back(mergeInput(raw, text, start + qint64(i) * 2000 + 1000));
    }
    interleave(
        runs.merge,
        [&](int run) -> QCoro::Task<void> {
            // The changeset stays in `projectInputs`, which outlives the whole series, while the
            // merge is awaited.
            auto merging = project.database->crdt().merge(projectInputs.at(run).changeset);
            co_await merging;
        },
        [&](int run) { peerMerge(raw, peerInputs.at(run)); }, row);
    row.note = QStringLiteral("%1 runs each; 60 notes and 540 blocks per run, into 10k notes; CPU time counts "
                              "every thread")
                   .arg(runs.merge);
    return row;
}

} // namespace orvane::bench
