/*
 * Runs note search on a real store, from the raw text of a query to the ids that come back.
 * Fixture tests create notes through the repository, so the notes_fts rows they search were
 * written by the same calls that stored the notes; the rebuild test instead changes rows behind
 * the index and then asks for it to be brought up to date. The query builder is also checked
 * alone, without a database. Results depend on three things besides the words: whether the note is
 * visible, how well it matches, and a limit of one hundred.
 */
#include "support/note_store_fixture.h"

#include "platform/db/sql_exception.h"

#include <gtest/gtest.h>

using namespace orvane;
using namespace orvane::test;
using namespace Qt::StringLiterals;

namespace {

class Search : public NoteStoreTest
{
protected:
    // Keeps the order that search returned, so comparing with a list also checks the ranking.
    QStringList found(const QString &query) { return ids(syncWait(repo().search(query))); }
    // Counts index rows without the visibility filter of search, which lets a test tell a note
    // that is hidden from one that is not indexed.
    qint64 searchRows(const QString &noteId)
    {
        return scalar(u"SELECT COUNT(*) FROM notes_fts WHERE note_id = ?1"_s, {noteId}).toLongLong();
    }
};

TEST(SearchQuery, PiecesBecomeQuotedPrefixTerms)
{
    struct Case {
        QString query;
        QString match;
    };
    // Pieces are split on Unicode white space, U+FEFF included, and each is wrapped in quotes and
    // given a prefix star. A quote inside a piece is doubled: the piece "hi becomes an opening
    // quote, two quotes, hi and a closing quote. Quoting also turns OR into an ordinary word.
    const Case cases[] = {
        {u"   "_s, QString()},
        {u"\uFEFF\u3000\t"_s, QString()},
        {u"  gro  app "_s, u"\"gro\"* \"app\"*"_s},
        {u"say \"hi"_s, u"\"say\"* \"\"\"hi\"*"_s},
        {u"a\u00A0b\nc"_s, u"\"a\"* \"b\"* \"c\"*"_s},
        {u"x OR y"_s, u"\"x\"* \"OR\"* \"y\"*"_s},
    };
    for (const Case &c : cases)
        EXPECT_EQ(NoteRepository::_ftsQuery(c.query), c.match) << c.query.toStdString();
}

TEST_F(Search, BlankQueryReadsNothing)
{
    // With the database closed any statement would throw.
    syncWait(db().close());
    // A blank query has to return before it reaches the connection. The next check proves that the
    // closed database does throw once there is a word to look for.
    EXPECT_TRUE(syncWait(repo().search(u" \t\u3000 "_s)).isEmpty());
    EXPECT_THROW(syncWait(repo().search(u"word"_s)), SqlException);
}

TEST_F(Search, EveryPieceMustMatchAsAPrefixInEitherColumn)
{
    const QString book = notebook();
    const QString grocery = create(u"Grocery list"_s, {u"buy apples"_s, u"and bread"_s}, book);
    const QString garden = create(u"Garden plan"_s, {u"apples and pears"_s}, book);
    // Has a word starting with "gro" but none starting with "app", so it would turn up in the
    // first search if one matching piece were enough.
    create(u"Groceries later"_s, {u"nothing"_s}, book);

    EXPECT_EQ(found(u"gro app"_s), QStringList{grocery});
    EXPECT_EQ(found(u"APP GRO"_s), QStringList{grocery});
    EXPECT_EQ(found(u"pear"_s), QStringList{garden});
    // The pieces may match in different columns: "bread" is in the body and "list" in the title.
    EXPECT_EQ(found(u"bread list"_s), QStringList{grocery});
    EXPECT_TRUE(found(u"gro pears"_s).isEmpty());
    auto both = found(u"apples"_s);
    std::sort(both.begin(), both.end());
    QStringList expected{grocery, garden};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(both, expected);
}

TEST_F(Search, QueriesWithQuotesAndOperatorsRun)
{
    const QString book = notebook();
    const QString quoted = create(u"Quote"_s, {u"she said \"hi there\" AND left"_s}, book);

    EXPECT_EQ(found(u"said \"hi"_s), QStringList{quoted});
    EXPECT_EQ(found(u"\"hi\" there\""_s), QStringList{quoted});
    // Operators are words here: no word of the note begins with "not".
    EXPECT_EQ(found(u"AND NOT left"_s), QStringList());
    EXPECT_EQ(found(u"and left"_s), QStringList{quoted});
    // A lone quote becomes a quoted term with no word in it, which finds nothing instead of
    // failing as bad match syntax.
    EXPECT_TRUE(found(u"\""_s).isEmpty());
    EXPECT_TRUE(found(u"*) OR (x"_s).isEmpty());
}

TEST_F(Search, HiddenNotesAreNeverFound)
{
    const QString book = notebook();
    const QString trashedBook = notebook(true);
    const QString trashedFolder = folder(book, true);
    const QString note = create(u"Visible"_s, {u"needle"_s}, book);
    create(u"In trashed book"_s, {u"needle"_s}, trashedBook);
    create(u"In trashed folder"_s, {u"needle"_s}, book, trashedFolder);

    EXPECT_EQ(found(u"needle"_s), QStringList{note});

    syncWait(repo().trashNote(note));
    EXPECT_TRUE(found(u"needle"_s).isEmpty());
    // Trashing leaves the index row in place, so it is the search that has to leave the note out.
    EXPECT_EQ(searchRows(note), 1);
    syncWait(repo().restoreNote(note));
    EXPECT_EQ(found(u"needle"_s), QStringList{note});
}

TEST_F(Search, BestMatchesComeFirstAndAtMostAHundred)
{
    const QString book = notebook();
    // One hit in a long body, against three hits in a very short note, so the ranking has a clear
    // winner.
    const QString weak = create(u"Fruit"_s, {u"a kiwi among many other words in a long body of text"_s}, book);
    const QString strong = create(u"kiwi kiwi"_s, {u"kiwi"_s}, book);
    EXPECT_EQ(found(u"kiwi"_s), (QStringList{strong, weak}));

    // One note more than the limit, so 101 matches must come back as 100.
    for (int i = 0; i < 101; ++i)
        create(u"Bulk %1"_s.arg(i), {u"common"_s}, book);
    EXPECT_EQ(found(u"common"_s).size(), 100);
}

TEST_F(Search, ImageTokensAreIndexedAsTheirAlternativeText)
{
    const QString book = notebook();
    const QString note
        = create(u"Photos"_s, {u"![Sunset over water](attachments/0123456789abcdef0123456789abcdef.jpg)"_s}, book);

    EXPECT_EQ(found(u"sunset"_s), QStringList{note});
    EXPECT_TRUE(found(u"attachments"_s).isEmpty());
    EXPECT_TRUE(found(u"0123456789abcdef"_s).isEmpty());
    EXPECT_EQ(scalar(u"SELECT body FROM notes_fts WHERE note_id = ?1"_s, {note}).toString(), u"Sunset over water"_s);
}

TEST_F(Search, RebuildFollowsMergedRows)
{
    const QString book = notebook();
    const QString edited = create(u"Edited"_s, {u"old words"_s}, book);
    const QString removed = create(u"Removed"_s, {u"doomed"_s}, book);
    const QString trashed = create(u"Trashed"_s, {u"kept"_s}, book);
    // As a merge leaves them: rows changed behind the index.
    replicated(u"UPDATE note_blocks SET text = 'fresh words' WHERE note_id = ?1"_s, {edited});
    replicated(u"DELETE FROM notes WHERE id = ?1"_s, {removed});
    replicated(u"UPDATE notes SET deleted_at = 7, title = 'Renamed' WHERE id = ?1"_s, {trashed});

    // The fresh uuid stands for a note that does not exist; it must neither fail nor add a row.
    syncWait(repo().rebuildFtsForNotes({edited, removed, trashed, uuid()}));

    EXPECT_EQ(found(u"fresh"_s), QStringList{edited});
    EXPECT_TRUE(found(u"old"_s).isEmpty());
    EXPECT_EQ(searchRows(removed), 0);
    EXPECT_EQ(scalar(u"SELECT title FROM notes_fts WHERE note_id = ?1"_s, {trashed}).toString(), u"Renamed"_s);
    // Only the edited and the trashed note keep a row.
    EXPECT_EQ(scalar(u"SELECT COUNT(*) FROM notes_fts"_s).toLongLong(), 2);
}

} // namespace
