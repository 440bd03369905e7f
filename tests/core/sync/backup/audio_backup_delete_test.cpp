// "Delete audio" on a backed-up recording, through the hook start-up fills from the recording
// backup controller: the account's copy and its restored copies go and the backup runs again; a
// refused delete keeps the backup id and the copies for a later try.

#include "backup_test_support.h"

#include "app/note_audio_backup_wiring.h"
#include "core/sync/audio_backup_paths.h"
#include "features/notes/actions/note_actions.h"

using namespace Qt::Literals::StringLiterals;

namespace orvane::test {
namespace {

// Two of the tests run deleteNoteAudio on a started recording backup and then compare the note's
// row, the files on disk and the server's side. One uses the real account service, so that the
// account's list can be read back; the other scripts the HTTP answers, so that the DELETE can
// fail. The third test calls audioBackupCachedCopies alone, the function that names the cache
// files belonging to a backup id. Copies are stood in for by empty files, because the checks ask
// only whether they exist.
class AudioBackupDelete : public BackupTest
{
protected:
    /// Writes an empty file at each of `paths`.
    static void touch(const QStringList &paths)
    {
        // QFile creates a missing file but not a missing folder, so the cache folder has to exist
        // first.
        QDir().mkpath(audioCacheDir());
        for (const QString &copy : paths) {
            QFile file(copy);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << copy.toStdString();
        }
    }
};

TEST_F(AudioBackupDelete, RemovesTheAccountsCopyAndItsRestoredCopiesThenBacksUpAgain)
{
    AccountDevice &on = onService();
    on.container.addOverride(noteAudioBackupFromController());
    const QString id = uuid();
    const QString wav = audioDir() + u"/"_s + id + u".wav"_s;
    writeSized(wav, 6000);
    addNote(id, {.audioPath = wav});
    startAudio(on);
    // The id must be on the row before it is dereferenced below. The count of 3 in the next wait
    // keeps an idle phase published at the very start from ending it too early.
    ASSERT_TRUE(spinUntil([&] { return backupIdOf(id).has_value(); }));
    ASSERT_TRUE(waitFor(audioPhases, AudioBackupPhase::idle, 3));
    const QString backupId = *backupIdOf(id);
    // The names are spelled out rather than taken from audioBackupCachedCopies, so a mistake in
    // that function cannot hide here.
    const QStringList cached{audioCacheDir() + u"/"_s + backupId + u".wav"_s,
                             audioCacheDir() + u"/"_s + backupId + u".m4a"_s};
    touch(cached);
    // Recorded after the pass: only a pass that runs again backs it up (the store change's own
    // pass waits on the clock, which stands still).
    const QString later = recordedNote();
    // Gives an unwanted pass time to show itself. Without this check, the later note's backup
    // could not be credited to the delete.
    spinFor(100);
    ASSERT_FALSE(backupIdOf(later).has_value());

    syncWait(deleteNoteAudio(on.container, noteOf(id)));

    SyncApi api(service().baseUrl());
    EXPECT_FALSE(backupIdOf(id).has_value());
    EXPECT_FALSE(QFile::exists(wav));
    for (const QString &copy : cached)
        EXPECT_FALSE(QFile::exists(copy)) << copy.toStdString();
    EXPECT_TRUE(spinUntil([&] { return backupIdOf(later).has_value(); })) << "the backup runs again";
    // The phases of the first pass are still in the list, so the default count is already met and
    // only the last phase decides.
    ASSERT_TRUE(waitFor(audioPhases, AudioBackupPhase::idle));
    QStringList remaining;
    for (const BackupItem &item : syncWait(api.listAudioBackups(syncWait(on.account().freshToken()))))
        remaining.append(item.noteId);
    EXPECT_EQ(remaining, QStringList{later}) << "the deleted recording's backup is gone";
}

TEST_F(AudioBackupDelete, ARefusedDeleteKeepsTheBackupIdAndTheRestoredCopies)
{
    RawHttpServer server;
    server.answer("GET", "/orvane/audio/backup", {.body = R"({"items":[]})"});
    server.answer("DELETE", "/orvane/audio/backup/ab_1",
                  {.status = 500, .reason = "Internal Server Error", .body = R"({"error":"boom"})"});
    AccountDevice &on = onRaw(server);
    on.container.addOverride(noteAudioBackupFromController());
    const QString id = recordedNote();
    // Written before the controller is built, so it starts with a note that already carries a
    // backup id and needs no upload.
    replicated(u"UPDATE notes SET audio_backup_id = 'ab_1' WHERE id = ?1"_s, {id});
    AudioBackupController &controller = startAudio(on);
    ASSERT_TRUE(spinUntil([&] { return controller.hasService(); }));
    ASSERT_TRUE(waitFor(audioPhases, AudioBackupPhase::idle));
    // Worked out before the delete, which clears the audioPath it depends on.
    const QStringList cached = audioBackupCachedCopies(u"ab_1"_s, noteOf(id).audioPath);
    touch(cached);

    syncWait(deleteNoteAudio(on.container, noteOf(id)));

    // Exactly one request: the delete is not retried within the call.
    EXPECT_EQ(server.count("DELETE", "/orvane/audio/backup/ab_1"), 1);
    EXPECT_EQ(backupIdOf(id), u"ab_1"_s);
    for (const QString &copy : cached)
        EXPECT_TRUE(QFile::exists(copy)) << copy.toStdString();
    EXPECT_FALSE(noteOf(id).audioPath) << "the recording on this device is deleted all the same";
}

TEST_F(AudioBackupDelete, CachedCopiesAreNamedOnlyInsideTheAudioCache)
{
    struct Case {
        QString backupId;
        std::optional<QString> source;
        QStringList names;
    };
    // For "rec.wav" both the .wav and the .m4a name are expected; for "rec.m4a" the two coincide
    // and appear once. In "rec.w/av" a slash follows the dot, so that extension is dropped. An id
    // with a parent step, or an empty one, gives an empty list instead of an error.
    const QList<Case> cases{
        {u"ab_1"_s, u"/x/rec.wav"_s, {u"ab_1.wav"_s, u"ab_1.m4a"_s}},
        {u"ab_1"_s, u"/x/rec.m4a"_s, {u"ab_1.m4a"_s}},
        {u"ab_1"_s, std::nullopt, {u"ab_1.m4a"_s}},
        {u"ab_1"_s, u"/x/rec.w/av"_s, {u"ab_1.m4a"_s}},
        {u"../ab_1"_s, u"/x/rec.wav"_s, {}},
        {u""_s, std::nullopt, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.backupId.toStdString() + " " + c.source.value_or(u"-"_s).toStdString());
        QStringList expected;
        for (const QString &name : c.names)
            expected.append(audioCacheDir() + u"/"_s + name);
        // List equality includes order, so the source's own extension has to come before .m4a.
        EXPECT_EQ(audioBackupCachedCopies(c.backupId, c.source), expected);
    }
}

} // namespace
} // namespace orvane::test
