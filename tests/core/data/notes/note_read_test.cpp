/*
 * Checks what comes back when notes are read: which lists hide trashed notes or notes in trashed
 * containers, how lists are sorted, what a single read carries that a list leaves out, and how
 * previews and time labels are derived. The tests with a store create notes through the repository
 * and then set single columns behind it where exact times, positions or odd values are needed. The
 * preview and label tests call static helpers of the repository without a store. Labels depend on
 * the current time and zone, so those tests fix both.
 */
#include "support/note_store_fixture.h"

#include "platform/time/fake_time.h"

#include <QDateTime>
#include <QTimeZone>

#include <gtest/gtest.h>

using namespace orvane;
using namespace orvane::test;
using namespace Qt::StringLiterals;

namespace {

class NoteRead : public NoteStoreTest
{
protected:
    /// Sets a replicated column of a note behind the repository's back.
    void setColumn(const QString &noteId, const QString &column, const QVariant &value)
    {
        // A column name cannot be bound as a parameter, so it is put into the SQL text and must be
        // a fixed name from the test; the value and the id are bound.
        replicated(u"UPDATE notes SET %1 = ?1 WHERE id = ?2"_s.arg(column), {value, noteId});
    }
};

TEST_F(NoteRead, TrashedNoteIsListedOnlyInTheTrash)
{
    const QString book = notebook();
    const QString kept = create(u"Kept"_s, {u"a"_s}, book);
    const QString trashed = create(u"Trashed"_s, {u"b"_s}, book);
    syncWait(repo().trashNote(trashed));

    // A note in the trash is not returned by a single read either, so the trash list is where its
    // id still turns up.
    EXPECT_FALSE(syncWait(repo().getNote(trashed)).has_value());
    EXPECT_EQ(ids(syncWait(repo().getTrash())), QStringList{trashed});
    EXPECT_EQ(ids(syncWait(repo().getNotesInNotebook(book))), QStringList{kept});
    EXPECT_EQ(ids(syncWait(repo().getAllNotes(NoteSort::dateCreated, false))), QStringList{kept});
    EXPECT_EQ(syncWait(repo().getAllNotesCount()), 1);
}

// A note can be hidden by its own trash mark or by that of its notebook or folder, and the reads
// differ in which of these they test. None of the three notes here is trashed itself.
TEST_F(NoteRead, TrashedContainersHideNotesFromTheListsThatTestThem)
{
    const QString liveBook = notebook();
    const QString trashedBook = notebook(true);
    const QString trashedFolder = folder(liveBook, true);
    const QString liveFolder = folder(liveBook);
    const QString visible = create(u"Visible"_s, {u"a"_s}, liveBook, liveFolder);
    const QString inTrashedBook = create(u"In trashed book"_s, {u"b"_s}, trashedBook);
    const QString inTrashedFolder = create(u"In trashed folder"_s, {u"c"_s}, liveBook, trashedFolder);

    EXPECT_EQ(ids(syncWait(repo().getAllNotes(NoteSort::title, true))), QStringList{visible});
    EXPECT_EQ(syncWait(repo().getAllNotesCount()), 1);
    // The notebook's own mark is not tested by its list; the folder's is.
    EXPECT_EQ(ids(syncWait(repo().getNotesInNotebook(trashedBook))), QStringList{inTrashedBook});
    // The notebook is live, so the note left out here is hidden by its folder's mark alone.
    EXPECT_EQ(ids(syncWait(repo().getNotesInNotebook(liveBook))), QStringList{visible});
    // A single read ignores containers.
    EXPECT_TRUE(syncWait(repo().getNote(inTrashedBook)).has_value());
    EXPECT_TRUE(syncWait(repo().getNote(inTrashedFolder)).has_value());
    // The trash lists only notes trashed themselves.
    EXPECT_TRUE(syncWait(repo().getTrash()).isEmpty());
}

// The pin is the first sort key and ignores the direction; the chosen sort and direction order the
// notes behind it.
TEST_F(NoteRead, PinnedNotesLeadEverySortAndDirection)
{
    const QString book = notebook();
    const QString apple = create(u"apple"_s, {u"a"_s}, book);
    const QString banana = create(u"Banana"_s, {u"b"_s}, book);
    const QString cherry = create(u"cherry"_s, {u"c"_s}, book);
    // The creation order differs from the order of insertion, so a list that fell back to
    // insertion order would not match the cases below.
    setColumn(apple, u"created_at"_s, qint64(300));
    setColumn(banana, u"created_at"_s, qint64(100));
    setColumn(cherry, u"created_at"_s, qint64(200));
    // Banana was edited last; cherry's null updated time falls back to its creation.
    setColumn(apple, u"updated_at"_s, qint64(400));
    setColumn(banana, u"updated_at"_s, qint64(500));
    setColumn(cherry, u"updated_at"_s, QVariant());
    setColumn(apple, u"position"_s, 2000.0);
    setColumn(banana, u"position"_s, 3000.0);
    setColumn(cherry, u"position"_s, 1000.0);
    // By position alone cherry (1000) would come last in the descending manual order, after banana
    // (3000) and apple (2000); the pin puts it first.
    syncWait(repo().setPinned(cherry, true));

    struct Case {
        NoteSort sort;
        bool ascending;
        QStringList order;
    };
    // Cherry stays in front while the other two swap with the direction. By creation, descending,
    // apple (300) precedes banana (100); by modification banana (500) precedes apple (400).
    const Case cases[] = {
        {NoteSort::dateCreated, false, {cherry, apple, banana}},
        {NoteSort::dateCreated, true, {cherry, banana, apple}},
        {NoteSort::dateModified, false, {cherry, banana, apple}},
        {NoteSort::dateModified, true, {cherry, apple, banana}},
        // NOCASE: "Banana" sorts between "apple" and "cherry".
        {NoteSort::title, true, {cherry, apple, banana}},
        {NoteSort::title, false, {cherry, banana, apple}},
        {NoteSort::manual, true, {cherry, apple, banana}},
        {NoteSort::manual, false, {cherry, banana, apple}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(enumName(c.sort).toStdString() + (c.ascending ? " asc" : " desc"));
        // All notes lie in one notebook, so the overall list and the notebook's list must agree
        // for each case.
        EXPECT_EQ(ids(syncWait(repo().getAllNotes(c.sort, c.ascending))), c.order);
        EXPECT_EQ(ids(syncWait(repo().getNotesInNotebook(book, c.sort, c.ascending))), c.order);
    }
}

// Fills the optional parts of a note, then reads it twice: once in full and once as a list item.
TEST_F(NoteRead, FullReadCarriesWhatListsLeaveOut)
{
    const QString book = notebook();
    CaptureStats stats;
    stats.segmentCount = 3;
    NewNote draft;
    draft.title = u"Full"_s;
    draft.notebookId = book;
    draft.blocks = {NoteBlock{QString(), NoteBlockType::heading, u"Head"_s, 2},
                    NoteBlock{QString(), NoteBlockType::paragraph, u"Body"_s, 0}};
    // The null and the blank entry are expected to be gone after reading, while the leading space
    // of " two" stays.
    draft.summary = {u"one"_s, QString(), u"   "_s, u" two"_s};
    draft.rawTranscript = u"raw words"_s;
    draft.captureStats = stats;
    draft.style = NoteStyle::prose;
    draft.pending = true;
    const QString id = syncWait(repo().createNote(draft));
    AltGeneration alt;
    alt.title = u"Other"_s;
    setColumn(id, u"alt_generation"_s, alt.encode());
    setColumn(id, u"audio_path"_s, u"C:\\audio\\a.m4a"_s);
    // A fractional value in the column is cut and not rounded: 1234.9 reads as 1234.
    setColumn(id, u"audio_duration_ms"_s, 1234.9);
    // A block written by a newer release with a type this one does not know.
    replicated(u"INSERT INTO note_blocks (id, note_id, position, type, text, indent) "
               "VALUES (?1, ?2, 2500.0, 'checklist', 'Later', 1)"_s,
               {uuid(), id});

    const std::optional<Note> full = syncWait(repo().getNote(id));
    ASSERT_TRUE(full.has_value());
    EXPECT_EQ(full->title, u"Full"_s);
    EXPECT_EQ(full->style, NoteStyle::prose);
    EXPECT_EQ(full->summary, (QStringList{u"one"_s, u" two"_s}));
    // Two blocks come from the draft and one from the insert above, whose position of 2500 puts it
    // last.
    ASSERT_EQ(full->blocks.size(), 3);
    EXPECT_EQ(full->blocks.at(0).type, NoteBlockType::heading);
    EXPECT_EQ(full->blocks.at(0).indent, 2);
    EXPECT_EQ(full->blocks.at(1).text, u"Body"_s);
    // The unknown type name falls back to paragraph and the text is kept, so the block is still
    // shown.
    EXPECT_EQ(full->blocks.at(2).type, NoteBlockType::paragraph);
    EXPECT_EQ(full->blocks.at(2).text, u"Later"_s);
    EXPECT_EQ(full->rawTranscript, u"raw words"_s);
    ASSERT_TRUE(full->captureStats.has_value());
    EXPECT_EQ(full->captureStats->segmentCount, 3);
    ASSERT_TRUE(full->altGeneration.has_value());
    EXPECT_EQ(full->altGeneration->title, u"Other"_s);
    EXPECT_EQ(full->audioPath, u"C:\\audio\\a.m4a"_s);
    EXPECT_EQ(full->audioDurationMs, 1234);
    EXPECT_TRUE(full->pending);
    // The heading comes first in the note, but the preview takes the first paragraph.
    EXPECT_EQ(full->preview, u"Body"_s);

    const QList<Note> listed = syncWait(repo().getAllNotes(NoteSort::dateCreated, false));
    ASSERT_EQ(listed.size(), 1);
    const Note &item = listed.front();
    // Empty here means not loaded, not that the note has none: the same note gave three blocks
    // above. A list item therefore cannot stand in for a full read.
    EXPECT_TRUE(item.blocks.isEmpty());
    EXPECT_TRUE(item.summary.isEmpty());
    EXPECT_FALSE(item.rawTranscript.has_value());
    EXPECT_FALSE(item.captureStats.has_value());
    EXPECT_FALSE(item.altGeneration.has_value());
    EXPECT_EQ(item.audioDurationMs, 1234);
    EXPECT_EQ(item.preview, u"Body"_s);
    // The note was created moments ago, and ages under an hour are labelled "now".
    EXPECT_EQ(item.listTime, u"now"_s);
}

TEST_F(NoteRead, TombstoneTestNeedsAStoredRow)
{
    const QString book = notebook();
    const QString live = create(u"Live"_s, {u"a"_s}, book);
    const QString gone = create(u"Gone"_s, {u"b"_s}, book);
    syncWait(repo().deleteNote(gone));

    // An id that was never stored gives false, so false does not prove that the note exists.
    EXPECT_FALSE(syncWait(repo().isNoteTombstoned(uuid())));
    EXPECT_FALSE(syncWait(repo().isNoteTombstoned(live)));
    EXPECT_TRUE(syncWait(repo().isNoteTombstoned(gone)));
    // A trashed note gives the same empty result from this read, so the tombstone test is what
    // tells a deleted note apart.
    EXPECT_FALSE(syncWait(repo().getNote(gone)).has_value());
}

TEST(NoteReadPreview, PreviewIsTheCleanedFirstParagraph)
{
    // Exactly 120 UTF-16 units, with a different last letter, so a cut one unit too early would
    // lose the "b". With one more unit the first 120 are kept and an ellipsis follows.
    const QString hundredTwenty = QString(119, u'a') + u'b';
    const QString image = u"attachments/0123456789abcdef0123456789abcdef.jpg"_s;
    struct Case {
        const char *what;
        QList<NoteBlock> blocks;
        QString preview;
    };
    const auto paragraph = [](const QString &text) { return NoteBlock{QString(), NoteBlockType::paragraph, text, 0}; };
    const auto heading = [](const QString &text) { return NoteBlock{QString(), NoteBlockType::heading, text, 1}; };
    // The task marker goes first, with the white space behind it, then the markup characters. In
    // "call > _Bob_" the ">" and the underscores vanish but the spaces on both sides of ">" stay,
    // which gives two spaces in "call  Bob". A marker after a leading space is ordinary text and
    // remains.
    const Case cases[] = {
        {"markup and checked task", {paragraph(u"[x] **Buy** milk #home"_s)}, u"Buy milk home"_s},
        {"no blocks", {}, QString()},
        {"120 units stay whole", {paragraph(hundredTwenty)}, hundredTwenty},
        {"121 units are cut", {paragraph(hundredTwenty + u'c')}, hundredTwenty + u'\u2026'},
        {"first paragraph, not the first block", {heading(u"Title"_s), paragraph(u"Text"_s)}, u"Text"_s},
        {"first block without a paragraph", {heading(u"## Head"_s), heading(u"Other"_s)}, u"Head"_s},
        {"image as its alternative text",
         {paragraph(u"See ![the chart](%1) here"_s.arg(image))},
         u"See the chart here"_s},
        {"open task, white space after the marker", {paragraph(u"[ ]\u00A0\u3000call > _Bob_"_s)}, u"call  Bob"_s},
        {"marker only at the very start", {paragraph(u" [x] a"_s)}, u"[x] a"_s},
        {"one marker only", {paragraph(u"[X] [x] b"_s)}, u"[x] b"_s},
        {"surrounding white space and U+FEFF", {paragraph(u"\uFEFF  word \n"_s)}, u"word"_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(NoteRepository::_previewFrom(c.blocks), c.preview);
    }
}

// Epoch milliseconds of a wall time in the zone one hour ahead of UTC.
qint64 at(int year, int month, int day, int hour, int minute)
{
    // A fixed offset has no daylight saving and does not depend on the machine's zone; 01:00 on 1
    // January 1970 gives 0.
    return QDateTime(QDate(year, month, day), QTime(hour, minute), QTimeZone(3600)).toMSecsSinceEpoch();
}

// Within the same local day the label is "now" under an hour and then whole hours, so 61 minutes
// gives "1h". An earlier day gives its weekday, and from seven days on the month and day. The
// change of day outweighs the time passed: 23:50 seen at 00:10 is only 20 minutes old but reads
// "Thu".
TEST(NoteReadTime, LabelsFollowTheLocalZone)
{
    struct Case {
        const char *what;
        qint64 now;
        qint64 created;
        QString listTime;
    };
    const qint64 noon = at(2025, 3, 14, 12, 0); // a Friday
    const qint64 minute = 60 * 1000;
    const Case cases[] = {
        {"59 minutes", noon, noon - 59 * minute, u"now"_s},
        {"61 minutes", noon, noon - 61 * minute, u"1h"_s},
        {"five hours", noon, noon - 5 * 60 * minute, u"5h"_s},
        // 23:50 and 00:10 local are 22:50 and 23:10 UTC: the same day there, not here.
        {"across local midnight", at(2025, 3, 14, 0, 10), at(2025, 3, 13, 23, 50), u"Thu"_s},
        {"three days", noon, at(2025, 3, 11, 12, 0), u"Tue"_s},
        {"seven days", noon, at(2025, 3, 7, 12, 0), u"Mar 7"_s},
        {"eight days", noon, at(2025, 3, 6, 12, 0), u"Mar 6"_s},
        {"a future time", noon, noon + 30 * minute, u"now"_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The clock takes microseconds, hence the factor 1000; the extra 321 puts it between two
        // whole milliseconds. The offset of 3600 seconds matches the zone of `at`. Each pass sets
        // its own time, which ends with the scope.
        ScopedFakeTime time(c.now * 1000 + 321, 3600);
        EXPECT_EQ(NoteRepository::_listTime(c.created), c.listTime);
    }

    ScopedFakeTime time(noon * 1000, 3600);
    // This 23:30 is already local time and stays on its day; the one below is given in UTC and
    // becomes 00:30 on the next.
    EXPECT_EQ(NoteRepository::_dateLabel(at(2025, 12, 31, 23, 30)), u"Dec 31"_s);
    // 23:30 UTC on the last day of January is already February here.
    EXPECT_EQ(NoteRepository::_dateLabel(QDateTime(QDate(2025, 1, 31), QTime(23, 30), QTimeZone::utc())
                                             .toMSecsSinceEpoch()),
              u"Feb 1"_s);
}

} // namespace
