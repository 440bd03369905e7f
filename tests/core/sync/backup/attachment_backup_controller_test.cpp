// The image backup controller: the fetch hook with its memory of misses, the storage-full pause
// and its one toast, deletions of reclaimed images, and the network gate.

#include "backup_test_support.h"

#include "core/data/attachments/attachment_store.h"
#include "core/sync/crypto/sync_crypto.h"
#include "support/ui/toast_recorder.h"

#include <QGuiApplication>

using namespace std::chrono_literals;
using namespace Qt::Literals::StringLiterals;

namespace orvane::test {
namespace {

// Drives the image backup controller from outside: a test starts it on a signed-in device, then
// moves the test clock, emits app state changes, changes connectivity or purges notes. What came
// of it is read from the recorded phases, the requests or copies on the service side, the toasts
// and the event log. Fetches go through the globally installed hook, not through the controller,
// so they work only between its start and stop().
class AttachmentBackupControllerTest : public BackupTest
{
protected:
    std::optional<QByteArray> fetch(const QString &id)
    {
        const AttachmentFetcher hook = attachmentFetcher();
        if (!hook) {
            ADD_FAILURE() << "no fetch hook installed";
            return std::nullopt;
        }
        return syncWait(hook(id, u"png"_s));
    }
    // Counts entries into the working phase, so a pass that ends over the cap still counts as one.
    int passes() const { return int(imagePhases.count(AttachmentBackupPhase::working)); }
    // Asks the service itself and not the local marks. The order is whatever the service answers,
    // which is enough for lists of one id.
    QStringList listed(AccountDevice &on)
    {
        SyncApi api(service().baseUrl());
        QStringList ids;
        for (const BackupItem &item : syncWait(api.listAttachments(syncWait(on.account().freshToken()))))
            ids.append(item.id);
        return ids;
    }
};

TEST_F(AttachmentBackupControllerTest, AMissIsAskedAgainOnlyAfterSixtySecondsAResumeOrAPass)
{
    RawHttpServer server;
    server.answer("GET", "/orvane/attachments", {.body = R"({"items":[]})"});
    AccountDevice &on = onRaw(server);
    AttachmentBackupController &controller = startImages(on);
    ASSERT_TRUE(spinUntil([&] { return controller.hasService() && static_cast<bool>(attachmentFetcher()); }));
    // The starting pass has to be over before requests are counted, so that its work cannot mix
    // with the fetches below.
    ASSERT_TRUE(waitFor(imagePhases, AttachmentBackupPhase::idle));
    const QString id = AttachmentStore::mintId();
    const QByteArray route = "/orvane/attachments/" + id.toLatin1();
    const auto requests = [&] { return server.count("GET", route); };

    // No answer is scripted for this image's route yet, so the first fetch is a miss after one
    // request, and the second is answered from memory without another.
    EXPECT_EQ(fetch(id), std::nullopt);
    EXPECT_EQ(fetch(id), std::nullopt);
    EXPECT_EQ(requests(), 1);
    m_time.advance(59s);
    EXPECT_EQ(fetch(id), std::nullopt);
    EXPECT_EQ(requests(), 1);
    // 59 s + 1 s + 1 ms puts the clock at 60.001 s after the first miss, just past the window, so
    // request 2 goes out and starts a new miss.
    m_time.advance(1s + 1ms);
    EXPECT_EQ(fetch(id), std::nullopt);
    EXPECT_EQ(requests(), 2);
    // The clock stands still from here on. The miss of request 2 is therefore still fresh, and
    // only the resume can explain request 3.
    Q_EMIT qGuiApp->applicationStateChanged(Qt::ApplicationActive);
    spinFor(100);
    EXPECT_EQ(fetch(id), std::nullopt);
    EXPECT_EQ(requests(), 3);

    // Found: the file is stored and the miss forgotten.
    const QByteArray clear(300, 'p');
    // The copy must be sealed under the key derived from the account's data key with the
    // attachment label. Under another key it would not open, and the fetch would stay empty.
    server.answer("GET", route,
                  {.contentType = "application/octet-stream",
                   .body = SyncCrypto::seal(SyncCrypto::hkdf(kDataKey, SyncCrypto::kAttachmentLabel), clear)});
    // Request 3 left a fresh miss behind. Without this resume the newly scripted answer would not
    // be asked for.
    Q_EMIT qGuiApp->applicationStateChanged(Qt::ApplicationActive);
    spinFor(100);
    EXPECT_EQ(fetch(id), clear);
    EXPECT_EQ(syncWait(AttachmentStore::read(id, u"png"_s)), clear);
    EXPECT_EQ(controller.rememberedMisses(), 0);

    // A new miss gives stop() something to forget, so the zero below is its doing.
    const QString other = AttachmentStore::mintId();
    EXPECT_EQ(fetch(other), std::nullopt);
    EXPECT_EQ(controller.rememberedMisses(), 1);
    controller.stop();
    EXPECT_FALSE(static_cast<bool>(attachmentFetcher()));
    EXPECT_EQ(controller.rememberedMisses(), 0);
    EXPECT_EQ(on.container.read(attachmentBackupControllerProvider).phase, AttachmentBackupPhase::disabled);
}

TEST_F(AttachmentBackupControllerTest, AFullStoragePausesAndShowsTheToastOncePerRun)
{
    // The host and the recorder exist before the controller starts, so a toast from the very first
    // pass is caught.
    ToastService host;
    host.componentComplete();
    ToastRecorder toasts;
    // A quota of 500 bytes cannot hold even the single 1000-byte image, so each pass ends over the
    // cap.
    AccountDevice &on = onService({u"--storage-quota-bytes"_s, u"500"_s});
    const QString noteId = uuid();
    addNote(noteId);
    indexedImage(noteId, 1000);
    AttachmentBackupController &controller = startImages(on);
    ASSERT_TRUE(waitFor(imagePhases, AttachmentBackupPhase::overCap));
    EXPECT_TRUE(controller.paused());
    EXPECT_EQ(toasts.messages(), QStringList{u"Image backup paused: storage limit reached."_s});

    // The quota has not changed, so the retry runs a second pass that pauses again. The toast
    // count stays at 1 because it is shown once per run of the controller, not per pass.
    syncWait(controller.retry());
    EXPECT_EQ(passes(), 2);
    EXPECT_EQ(imagePhases.last(), AttachmentBackupPhase::overCap);
    EXPECT_EQ(toasts.messages().size(), 1);
    EXPECT_TRUE(logText().contains(u"attachment.backup upload-error 429"_s));

    // Store changes start nothing while paused.
    addNote(uuid());
    // One second past the debounce, a pass started by the new note would be due. The short spin
    // gives it the chance to show up in the count.
    m_time.advance(AttachmentBackupController::kDebounce + 1s);
    spinFor(200);
    EXPECT_EQ(passes(), 2);
}

TEST_F(AttachmentBackupControllerTest, ReclaimedImagesAreDeletedAndFreedStorageResumesThePass)
{
    // Room for one sealed image of 1000 bytes, not two.
    AccountDevice &on = onService({u"--storage-quota-bytes"_s, u"1500"_s});
    const QString first = uuid();
    addNote(first);
    const QString firstImage = writeImage(u"png"_s, 1000);
    // The last argument is 2 here and 1 for the second image. The list checked below depends on
    // this image going up first and taking the room.
    indexRow(firstImage, first, u"png"_s, 1000, 2);
    addBlock(first, image(firstImage));
    const QString second = uuid();
    addNote(second);
    const QString secondImage = writeImage(u"png"_s, 1000);
    indexRow(secondImage, second, u"png"_s, 1000, 1);
    addBlock(second, image(secondImage));

    AttachmentBackupController &controller = startImages(on);
    ASSERT_TRUE(waitFor(imagePhases, AttachmentBackupPhase::overCap));
    EXPECT_EQ(listed(on), QStringList{firstImage});

    // Deleting the first note for good reclaims its image: its copy goes, the pass runs again.
    syncWait(repo()._purgeNotes({first}));
    // Neither the clock nor retry() is touched. Deleting the copy frees the storage, and that
    // alone must lift the pause and upload the second image.
    ASSERT_TRUE(spinUntil([&] { return imagePhases.last() == AttachmentBackupPhase::idle; }));
    EXPECT_FALSE(controller.paused());
    EXPECT_EQ(listed(on), QStringList{secondImage});
    EXPECT_EQ(syncWait(repo().backedUpAttachmentIds()), QSet<QString>{secondImage});
}

TEST_F(AttachmentBackupControllerTest, OfflineWithTheGateRefusingWaitsForTheNetworkWithoutUploading)
{
    RawHttpServer server;
    server.answer("GET", "/orvane/attachments", {.body = R"({"items":[]})"});
    // Set before the device starts, so the first pass already finds the gate closed.
    connectivity()->results = {ConnectivityResult::none};
    AccountDevice &on = onRaw(server);
    const QString noteId = uuid();
    addNote(noteId);
    indexedImage(noteId);
    startImages(on);
    ASSERT_TRUE(waitFor(imagePhases, AttachmentBackupPhase::waitingForNetwork));
    EXPECT_EQ(server.count("POST", "/orvane/attachments"), 0);

    server.answer("POST", "/orvane/attachments", {.body = R"({"id":"x","size":1})"});
    connectivity()->change({ConnectivityResult::ethernet});
    // The request count reaches 1 while the pass is still running. Waiting for idle as well makes
    // sure its summary line is in the log.
    ASSERT_TRUE(spinUntil([&] {
        return server.count("POST", "/orvane/attachments") == 1 && imagePhases.last() == AttachmentBackupPhase::idle;
    }));
    EXPECT_TRUE(logText().contains(u"attachment.backup pass uploaded=1 skipped=0"_s));
}

} // namespace
} // namespace orvane::test
