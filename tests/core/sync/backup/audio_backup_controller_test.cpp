// The recording backup controller: when passes run and what they publish, the outcomes of 413,
// 429 and a sign-out during a pass, the network gate, restores into the cache, orphan reconcile
// and the root's duties. The real account service where its answers suffice; the raw test server
// where an answer must be scripted (413, a sign-out in the middle of an upload).

#include "backup_test_support.h"

#include "app/root_backup_duties.h"
#include "core/sync/audio_backup_paths.h"

#include <QGuiApplication>

using namespace std::chrono_literals;
using namespace Qt::Literals::StringLiterals;

namespace orvane::test {
namespace {

// Runs the recording backup controller on the event loop and watches it from three sides: the
// phases it publishes, the uploads or copies a service sees, and the backup ids written to the
// notes. Passes are set off by the start, by store changes after a quiet time on the test clock,
// by a resume, by connectivity or by retry(). Since the work is asynchronous, tests spin until a
// state is reached, and spin for a fixed time where nothing may happen.
class AudioBackupControllerTest : public BackupTest
{
protected:
    // Counts requests, not successes: an upload refused with 413 is included.
    int uploads(const RawHttpServer &server) const { return server.count("POST", "/orvane/audio/backup"); }
    // Counts working phases. A start that finds nothing to upload goes straight to idle and adds
    // none.
    int passes() const { return int(audioPhases.count(AudioBackupPhase::working)); }
    QList<BackupItem> listed(AccountDevice &on)
    {
        SyncApi api(service().baseUrl());
        return syncWait(api.listAudioBackups(syncWait(on.account().freshToken())));
    }
};

TEST_F(AudioBackupControllerTest, WithKeepingRecordingsOffAPassIsIdleAndUploadsNothing)
{
    RawHttpServer server;
    server.answer("GET", "/orvane/audio/backup", {.body = R"({"items":[]})"});
    AccountDevice &on = onRaw(server);
    recordedNote();
    recordedNote();
    // Switched off before the controller starts, so the two recorded notes are already excluded
    // from the first pass.
    on.container.notifier(captureSettingsProvider).controller().setKeepSourceAudio(false);
    AudioBackupController &controller = startAudio(on);
    // The list request shows that the service is built and start-up has run. Only after it do the
    // zero counts below mean anything.
    ASSERT_TRUE(spinUntil([&] { return server.count("GET", "/orvane/audio/backup") == 1; }));
    spinFor(200);
    EXPECT_TRUE(controller.hasService());
    EXPECT_EQ(on.container.read(audioBackupControllerProvider).phase, AudioBackupPhase::idle);
    EXPECT_EQ(passes(), 0);
    EXPECT_EQ(uploads(server), 0);
}

TEST_F(AudioBackupControllerTest, StoreChangesRunOnePassFiveSecondsAfterTheLast)
{
    RawHttpServer server;
    server.answer("GET", "/orvane/audio/backup", {.body = R"({"items":[]})"});
    server.answer("POST", "/orvane/audio/backup", {.body = R"({"id":"ab_1","size":9})"});
    AccountDevice &on = onRaw(server);
    startAudio(on);
    ASSERT_TRUE(spinUntil([&] { return server.count("GET", "/orvane/audio/backup") == 1; }));
    spinFor(100);
    // The store is still empty, so start-up has run no working pass and the count of 1 at the end
    // belongs to the store changes.
    EXPECT_EQ(passes(), 0);

    // With this note at 0 s and the next at 3 s, the clock stands at 7.9 s after the second
    // advance. That is past 5 s from the first note but only 4.9 s from the second, so nothing may
    // be sent yet. The last 100 ms reach 8 s, and one pass uploads both.
    recordedNote();
    m_time.advance(3s);
    recordedNote();
    m_time.advance(4900ms);
    spinFor(100);
    EXPECT_EQ(uploads(server), 0);
    m_time.advance(100ms);
    ASSERT_TRUE(spinUntil([&] { return uploads(server) == 2 && audioPhases.last() == AudioBackupPhase::idle; }));
    EXPECT_EQ(passes(), 1);
}

TEST_F(AudioBackupControllerTest, ARefusedSizeSkipsThatNoteAndThePassGoesOnToIdle)
{
    RawHttpServer server;
    server.answer("GET", "/orvane/audio/backup", {.body = R"({"items":[]})"});
    int posted = 0;
    // The callback sets the answer for the very request that is arriving, so each upload can get
    // its own: the second is refused, the others get an id with their number.
    server.setOnRequest([&](const RawRequest &request) {
        if (request.method != "POST")
            return;
        ++posted;
        if (posted == 2)
            server.answer("POST", "/orvane/audio/backup",
                          {.status = 413, .reason = "Payload Too Large", .body = R"({"error":"too_large"})"});
        else
            server.answer("POST", "/orvane/audio/backup",
                          {.body = QByteArray(R"({"id":"ab_)") + QByteArray::number(posted) + R"(","size":9})"});
    });
    AccountDevice &on = onRaw(server);
    // Recordings go up newest first: the note at 3000 is post 1, the one at 2000 is the refused
    // post 2, and the one at 1000 is post 3. Hence the ids ab_1 and ab_3 below.
    const QString oldest = recordedNote(4096, 1000);
    const QString middle = recordedNote(4096, 2000);
    const QString newest = recordedNote(4096, 3000);
    startAudio(on);
    ASSERT_TRUE(spinUntil([&] { return uploads(server) == 3; }));
    // Idle is published before the pass as well as after it. The 3 makes the wait settle on the
    // closing idle of idle, working, idle.
    ASSERT_TRUE(waitFor(audioPhases, AudioBackupPhase::idle, 3));
    EXPECT_EQ(backupIdOf(newest), u"ab_1"_s);
    // The refused note gets no backup id, and the refusal does not end the pass or turn its final
    // phase into an error.
    EXPECT_EQ(backupIdOf(middle), std::nullopt);
    EXPECT_EQ(backupIdOf(oldest), u"ab_3"_s);
    EXPECT_EQ(audioPhases, (QList{AudioBackupPhase::idle, AudioBackupPhase::working, AudioBackupPhase::idle}));
    EXPECT_TRUE(logText().contains(u"audio-backup.phase upload-error 413 too_large"_s));
}

TEST_F(AudioBackupControllerTest, AFullStoragePausesUploadsUntilRetryResumeOrUsableConnectivity)
{
    // The recording of 4096 bytes can never fit into 1000, so each pass in this test ends over the
    // cap again.
    AccountDevice &on = onService({u"--storage-quota-bytes"_s, u"1000"_s});
    recordedNote(4096);
    AudioBackupController &controller = startAudio(on);
    ASSERT_TRUE(waitFor(audioPhases, AudioBackupPhase::overCap));
    EXPECT_TRUE(controller.paused());
    EXPECT_TRUE(logText().contains(u"audio-backup.phase upload-error 429"_s));

    // Store changes start nothing while paused.
    recordedNote(10);
    // The note just added has a recording of 10 bytes, which would fit the quota. It is the pause
    // that holds it back, not its size.
    m_time.advance(AudioBackupController::kDebounce + 1s);
    spinFor(200);
    EXPECT_EQ(passes(), 1);

    // Each entry must lift the pause by itself. As the quota stays full, the pass it starts pauses
    // again, which sets up the next entry.
    const QList<std::pair<const char *, std::function<void()>>> unpausers{
        {"retry", [&] { syncWait(controller.retry()); }},
        {"resume", [] { Q_EMIT qGuiApp->applicationStateChanged(Qt::ApplicationActive); }},
        {"connectivity", [&] {
             // Going offline first makes the second change a real return to a usable network.
             connectivity()->change({ConnectivityResult::none});
             connectivity()->change({ConnectivityResult::ethernet});
         }},
    };
    for (const auto &[name, unpause] : unpausers) {
        SCOPED_TRACE(name);
        // Taken before the trigger, so that exactly one further pass is expected from each.
        const int before = passes();
        unpause();
        ASSERT_TRUE(spinUntil(
            [&] { return passes() == before + 1 && audioPhases.last() == AudioBackupPhase::overCap; }));
        EXPECT_TRUE(controller.paused());
    }
}

TEST_F(AudioBackupControllerTest, SigningOutDuringAnUploadStopsThePassBeforeTheNextNote)
{
    RawHttpServer server;
    server.answer("GET", "/orvane/audio/backup", {.body = R"({"items":[]})"});
    server.answer("POST", "/orvane/audio/backup", {.body = R"({"id":"ab_1","size":9})"});
    AccountDevice &on = onRaw(server);
    // Three notes are waiting, so a pass that ignored the sign-out would have two more uploads to
    // send.
    recordedNote(4096, 3000);
    recordedNote(4096, 2000);
    recordedNote(4096, 1000);
    bool signedOut = false;
    server.setOnRequest([&](const RawRequest &request) {
        if (request.method == "POST" && request.target.endsWith("/audio/backup") && !signedOut) {
            // Set before the wait below, which runs the event loop: another upload arriving
            // meanwhile must not start a second sign-out.
            signedOut = true;
            // The answer to this upload goes out only after the sign-out has completed.
            syncWait(on.account().signOut());
        }
    });
    AudioBackupController &controller = startAudio(on);
    ASSERT_TRUE(spinUntil([&] { return signedOut; }));
    // Leaves time for a second upload to appear if the pass went on after the first answer.
    spinFor(300);
    EXPECT_EQ(uploads(server), 1);
    EXPECT_FALSE(controller.hasService());
    EXPECT_EQ(on.container.read(audioBackupControllerProvider).phase, AudioBackupPhase::disabled);
}

TEST_F(AudioBackupControllerTest, OfflineWithTheGateRefusingWaitsForTheNetworkWithoutUploading)
{
    RawHttpServer server;
    server.answer("GET", "/orvane/audio/backup", {.body = R"({"items":[]})"});
    // Closed before the device starts, so the first pass meets the refusing gate and sends
    // nothing.
    connectivity()->results = {ConnectivityResult::none};
    AccountDevice &on = onRaw(server);
    recordedNote();
    startAudio(on);
    ASSERT_TRUE(waitFor(audioPhases, AudioBackupPhase::waitingForNetwork));
    EXPECT_EQ(uploads(server), 0);

    // Connectivity coming back runs the pass.
    server.answer("POST", "/orvane/audio/backup", {.body = R"({"id":"ab_1","size":9})"});
    connectivity()->change({ConnectivityResult::wifi});
    ASSERT_TRUE(spinUntil([&] { return uploads(server) == 1 && audioPhases.last() == AudioBackupPhase::idle; }));
}

TEST_F(AudioBackupControllerTest, ATransportFailurePublishesErrorWhenTheGateAllowsElseWaiting)
{
    for (const bool gateAllows : {true, false}) {
        SCOPED_TRACE(gateAllows);
        RawHttpServer server;
        server.answer("GET", "/orvane/audio/backup", {.body = R"({"items":[]})"});
        // The connection is dropped without an answer, so the upload fails in transport and there
        // is no status to judge by.
        server.answer("POST", "/orvane/audio/backup", {.drop = true});
        // The gate is open when the pass starts and closes only as the upload arrives. The phase
        // must therefore follow the gate's state after the failure, not the one before it.
        server.setOnRequest([&](const RawRequest &request) {
            // Assigned directly and not through change(), so only the gate's answer differs and no
            // connectivity event is sent.
            if (request.method == "POST" && !gateAllows)
                connectivity()->results = {ConnectivityResult::none};
        });
        connectivity()->results = {ConnectivityResult::wifi};
        AccountDevice &on = onRaw(server);
        recordedNote();
        // Phases from the previous round would otherwise satisfy the wait, which needs at least
        // three: idle, working and the outcome.
        audioPhases.clear();
        AudioBackupController &controller = startAudio(on);
        const AudioBackupPhase expected
            = gateAllows ? AudioBackupPhase::error : AudioBackupPhase::waitingForNetwork;
        ASSERT_TRUE(spinUntil([&] { return audioPhases.size() >= 3 && audioPhases.last() == expected; }));
        EXPECT_FALSE(controller.paused());
        // Stopped before the notes are deleted and the server of this round goes away. Both rounds
        // share one note store, so a leftover note would be uploaded again by the next device.
        controller.stop();
        plain(u"DELETE FROM notes"_s);
    }
}

TEST_F(AudioBackupControllerTest, ARestoreForAWavRecordingReplacesAStaleM4aCopy)
{
    AccountDevice &on = onService();
    const QString id = uuid();
    const QString wav = audioDir() + u"/"_s + id + u".wav"_s;
    // 6000 bytes against the 10 of the stale file: the size alone tells which one the restore
    // handed back.
    writeSized(wav, 6000);
    addNote(id, {.audioPath = wav});
    AudioBackupController &controller = startAudio(on);
    ASSERT_TRUE(spinUntil([&] { return backupIdOf(id).has_value(); }));
    ASSERT_TRUE(waitFor(audioPhases, AudioBackupPhase::idle, 3));
    const QString backupId = *backupIdOf(id);
    // The default cache path for this backup id, which differs from the .wav path the restore must
    // use.
    const QString stale = syncWait(audioBackupCachePath(backupId));
    writeSized(stale, 10);

    const std::optional<QString> restored = syncWait(controller.downloadFor(noteOf(id)));
    ASSERT_TRUE(restored.has_value());
    // The restored file is named after the backup id but takes its extension from the note's
    // recording.
    EXPECT_EQ(*restored, audioCacheDir() + u"/"_s + backupId + u".wav"_s);
    EXPECT_EQ(QFileInfo(*restored).size(), 6000);
    EXPECT_FALSE(QFileInfo::exists(stale));

    // The kept file gone, the note still plays from the restored copy.
    QFile::remove(wav);
    // The note's audio path now points to a missing file, so the lookup has to fall back to the
    // cached copy.
    EXPECT_EQ(syncWait(localAudioPathFor(noteOf(id))), restored);

    // Without a backup id there is nothing to ask for, even though a restored copy is in the
    // cache.
    Note without = noteOf(id);
    without.audioBackupId.reset();
    EXPECT_EQ(syncWait(controller.downloadFor(without)), std::nullopt);
}

TEST_F(AudioBackupControllerTest, AReturnToTheAppDeletesTheBackupsOfNotesDeletedForGoodOnly)
{
    AccountDevice &on = onService();
    const QString kept = recordedNote(2000, 2000);
    const QString deleted = recordedNote(2000, 1000);
    const QString trashed = recordedNote(2000, 500);
    startAudio(on);
    ASSERT_TRUE(spinUntil([&] { return listed(on).size() == 3; }));
    // The first pass must be over before the notes change, so that the deletion below comes from
    // the resume.
    ASSERT_TRUE(waitFor(audioPhases, AudioBackupPhase::idle, 3));
    // A tombstone means deleted for good, while the next line only sets deleted_at and leaves the
    // row in the store. Just the first may cost a note its backup.
    tombstone(u"notes"_s, deleted);
    replicated(u"UPDATE notes SET deleted_at = 5 WHERE id = ?1"_s, {trashed});

    Q_EMIT qGuiApp->applicationStateChanged(Qt::ApplicationActive);
    ASSERT_TRUE(spinUntil([&] { return listed(on).size() == 2; }));
    QStringList remaining;
    // Compared by note id, since the service chose the backup ids.
    for (const BackupItem &item : listed(on))
        remaining.append(item.noteId);
    remaining.sort();
    QStringList expected{kept, trashed};
    expected.sort();
    EXPECT_EQ(remaining, expected);
}

TEST_F(AudioBackupControllerTest, WithoutASignedInAccountNothingRunsAndDeletingABackupAnswersFalse)
{
    RawHttpServer server;
    // Built without signing up or storing a session, and the connectivity override is in place
    // before the controller is started.
    AccountDevice &on = device(server.baseUrl());
    on.container.addOverride(connectivityProvider.overrideWithValue(connectivity()));
    EXPECT_FALSE(on.hydrate().isSignedIn());
    AudioBackupController &controller = startAudio(on);
    spinFor(100);
    EXPECT_EQ(on.container.read(audioBackupControllerProvider).phase, AudioBackupPhase::disabled);
    EXPECT_FALSE(syncWait(controller.deleteBackup(u"ab_1"_s)));
    EXPECT_EQ(syncWait(controller.downloadFor(Note{})), std::nullopt);
    // Not even the list request of a normal start goes out: the calls above answer without
    // touching the network.
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(AudioBackupControllerTest, TheRootKeepsBothBackupsAliveAndStopsThem)
{
    AccountDevice &on = onService();
    // The subscriptions keep both controllers alive and are held until the end, so the disabled
    // phases below come from the two stop calls and not from the controllers being released.
    std::vector<Subscription> kept = keepBackupsAlive(on.container);
    ASSERT_TRUE(spinUntil([&] {
        return on.container.notifier(audioBackupControllerProvider).hasService()
            && on.container.notifier(attachmentBackupControllerProvider).hasService();
    }));
    EXPECT_TRUE(static_cast<bool>(attachmentFetcher()));
    // Lets start-up work settle, so that the stops act on controllers at rest.
    spinFor(200);

    stopRecordingBackup(on.container);
    stopImageBackup(on.container);
    EXPECT_EQ(on.container.read(audioBackupControllerProvider).phase, AudioBackupPhase::disabled);
    EXPECT_EQ(on.container.read(attachmentBackupControllerProvider).phase, AttachmentBackupPhase::disabled);
    EXPECT_FALSE(on.container.notifier(audioBackupControllerProvider).hasService());
    EXPECT_FALSE(static_cast<bool>(attachmentFetcher()));
    kept.clear();
}

} // namespace
} // namespace orvane::test
