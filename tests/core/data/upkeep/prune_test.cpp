// Pruning the placeholders of captures that left nothing behind: only a pending, visible note
// with no recording, no backup, a blank transcript and no audio waiting on disk goes.

#include "upkeep_fixture.h"

#include "core/media/source_audio.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace orvane::test {
namespace {

using UpkeepPrune = UpkeepStoreTest;

TEST_F(UpkeepPrune, DeletesOnlyPlaceholdersThatKeptNothing)
{
    const QString book = notebook();
    // The defaults describe a pending note outside the trash, with no audio, that is expected to
    // stay. Rows are filled by position, so a new field belongs at the end: the "pcm waiting on
    // disk" row stops after pending and withPcm and takes the rest from here.
    struct Case {
        const char *name;
        std::optional<QString> transcript;
        bool pending = true;
        bool withPcm = false;
        bool emptyPcm = false;
        const char *extraSql = nullptr;
        bool trashed = false;
        bool pruned = false;
    };
    const Case cases[] = {
        {"blank transcript, no audio", QStringLiteral("   "), true, false, false, nullptr, false, true},
        {"no transcript", std::nullopt, true, false, false, nullptr, false, true},
        {"empty pcm file", QStringLiteral(""), true, false, true, nullptr, false, true},
        {"pcm waiting on disk", QStringLiteral("   "), true, true},
        {"words in the transcript", QStringLiteral("  hello "), true},
        {"a recording", QStringLiteral(" "), true, false, false, "UPDATE notes SET audio_path = 'a.wav' WHERE id = ?1"},
        {"a recording backup", QStringLiteral(" "), true, false, false,
         "UPDATE notes SET audio_backup_id = 'b1' WHERE id = ?1"},
        {"in the trash", QStringLiteral(" "), true, false, false, nullptr, true},
        {"not pending", QStringLiteral(" "), false},
    };
    // Filled in the order of the cases, so ids[i] belongs to cases[i] in the checks below.
    QList<QString> ids;
    for (const Case &c : cases) {
        NewNote note;
        note.notebookId = book;
        note.title = QString::fromLatin1(c.name);
        note.rawTranscript = c.transcript;
        note.pending = c.pending;
        const QString id = syncWait(repo().createNote(note));
        if (c.extraSql)
            replicated(QString::fromLatin1(c.extraSql), {id});
        if (c.trashed)
            syncWait(repo().trashNote(id));
        // Both flags create the file, but only withPcm puts bytes in it. The empty file must not
        // save its note, so the file's mere existence does not count as audio.
        if (c.withPcm || c.emptyPcm) {
            ASSERT_TRUE(QDir().mkpath(pendingSourceDir()));
            QFile pcm(pendingSourcePath(id));
            ASSERT_TRUE(pcm.open(QIODevice::WriteOnly));
            if (c.withPcm)
                pcm.write(QByteArray(320, '\1'));
        }
        ids.append(id);
    }

    // One call over all the notes together, so a rule that reaches too far shows up as a lost note
    // in another case.
    syncWait(repo().pruneDeadPendingNotes());

    for (qsizetype i = 0; i < ids.size(); ++i) {
        const Case &c = cases[i];
        EXPECT_EQ(syncWait(repo().isNoteTombstoned(ids[i])), c.pruned) << c.name;
        if (!c.pruned) {
            // A row removed outright must not pass for a kept note. The trashed note is counted
            // here too, since trashing leaves is_deleted at 0.
            EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM notes WHERE id = ?1 AND is_deleted = 0"), {ids[i]}), 1)
                << c.name;
        }
    }
}

} // namespace
} // namespace orvane::test
