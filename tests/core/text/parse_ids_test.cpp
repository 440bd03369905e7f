/*
 * Tests that the ids of parsed Markdown blocks can be used to look blocks up, and that a parse
 * meant for the store leaves them out. One text goes through the parser directly, with ids and
 * without, and then through the importer into a note store. There the ids read back must be
 * distinct and must work for toggling a task.
 */
#include "core/text/markdown_import.h"
#include "core/text/markdown_parser.h"
#include "support/note_store_fixture.h"

#include <QHash>
#include <QUuid>

#include <gtest/gtest.h>

using namespace orvane;
using namespace orvane::test;
using namespace Qt::Literals::StringLiterals;

namespace {

// Parses to five blocks: three tasks, the numbered item and the closing line. The heading is not
// among them, so index 1 is "call Ada" in the tests below.
const QString kText = u"# Errands\n\n- [ ] buy milk\n- [ ] call Ada\n  - [x] book the hall\n\n1. first\n\nA closing line."_s;

TEST(StoreSpeedParse, ShownBlocksKeepIdsThatFindThem)
{
    const ParsedMarkdown parsed = parseMarkdown(kText);
    ASSERT_EQ(parsed.blocks.size(), 5);

    // A list keyed by id (one delegate per block) has a key for every block.
    QHash<QString, qsizetype> rowOf;
    for (qsizetype i = 0; i < parsed.blocks.size(); ++i) {
        EXPECT_EQ(QUuid::fromString(parsed.blocks[i].id).version(), QUuid::Random);
        // A repeated id would overwrite its earlier row, so four distinct ids for five blocks
        // would leave the hash at size 4.
        rowOf.insert(parsed.blocks[i].id, i);
    }
    EXPECT_EQ(rowOf.size(), parsed.blocks.size());

    // A task toggle finds its block by id and changes that block alone.
    QList<NoteBlock> blocks = parsed.blocks;
    const QString toggled = parsed.blocks[1].id;
    ASSERT_TRUE(rowOf.contains(toggled));
    // value() gives 0 for an unknown key, which would silently change the first block; the
    // assertion above rules that out.
    NoteBlock &block = blocks[rowOf.value(toggled)];
    block.text = NoteBlock::setTaskChecked(block.text, true);
    EXPECT_EQ(blocks[1].text, u"[x] call Ada"_s);
    EXPECT_EQ(blocks[0].text, parsed.blocks[0].text);
    EXPECT_EQ(blocks[2].text, parsed.blocks[2].text);
}

TEST(StoreSpeedParse, BlocksBoundForTheStoreHaveNoIdsAndTheSameContent)
{
    const ParsedMarkdown shown = parseMarkdown(kText);
    const ParsedMarkdown stored = parseMarkdown(kText, true, ParsedBlockIds::none);
    EXPECT_EQ(stored.title, shown.title);
    ASSERT_EQ(stored.blocks.size(), shown.blocks.size());
    for (qsizetype i = 0; i < stored.blocks.size(); ++i) {
        EXPECT_TRUE(stored.blocks[i].id.isEmpty());
        EXPECT_EQ(stored.blocks[i].type, shown.blocks[i].type);
        EXPECT_EQ(stored.blocks[i].text, shown.blocks[i].text);
        EXPECT_EQ(stored.blocks[i].indent, shown.blocks[i].indent);
    }
}

class StoreSpeedImport : public NoteStoreTest
{
};

TEST_F(StoreSpeedImport, AnImportedTaskTogglesThroughTheIdItsBlockGotWhenStored)
{
    const QString noteId = syncWait(importMarkdown(repo(), notebook(), std::nullopt, kText));
    const std::optional<Note> imported = syncWait(repo().getNote(noteId));
    ASSERT_TRUE(imported);
    ASSERT_EQ(imported->blocks.size(), 5);
    QSet<QString> ids;
    for (const NoteBlock &block : imported->blocks)
        ids.insert(block.id);
    EXPECT_FALSE(ids.contains(QString()));
    EXPECT_EQ(ids.size(), imported->blocks.size());

    syncWait(repo().toggleTaskBlock(noteId, imported->blocks[1].id, true));
    const std::optional<Note> toggled = syncWait(repo().getNote(noteId));
    ASSERT_TRUE(toggled);
    EXPECT_EQ(toggled->blocks[0].text, u"[ ] buy milk"_s);
    EXPECT_EQ(toggled->blocks[1].text, u"[x] call Ada"_s);
    // The toggle keeps the block's id, so a caller can go on using the one it holds.
    EXPECT_EQ(toggled->blocks[1].id, imported->blocks[1].id);
}

} // namespace
