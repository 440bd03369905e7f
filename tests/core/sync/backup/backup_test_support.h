#pragma once

// Helpers of the backup tests: devices signed in on the real account service or, from stored
// records, on the raw test server; connectivity the test sets; notes with recordings of a chosen
// size; images indexed for a note; and the phases a controller published.

#include "core/sync/sync_controller_test_support.h"

#include "core/app/capture_settings_provider.h"
#include "core/data/attachments/attachment_fetcher.h"
#include "core/sync/attachment_backup_controller.h"
#include "core/sync/audio_backup_controller.h"
#include "core/sync/connectivity_source.h"
#include "support/raw_http_server.h"

#include <QDir>
#include <QFile>

namespace orvane::test {

/// Connectivity that the test sets; starts on Wi-Fi.
class FakeConnectivity : public ConnectivitySource
{
public:
    QCoro::Task<QList<ConnectivityResult>> check() override
    {
        const QList<ConnectivityResult> current = results;
        co_return current;
    }
    /// Sets the results and delivers them as a change.
    void change(const QList<ConnectivityResult> &now)
    {
        results = now;
        publish(now);
    }

    QList<ConnectivityResult> results{ConnectivityResult::wifi};
};

/// A token the tests hand to a service built by hand.
inline QCoro::Task<QString> constantToken(QString token)
{
    co_return token;
}

class BackupTest : public AccountTest
{
protected:
    void SetUp() override
    {
        AccountTest::SetUp();
        addNotebook(QStringLiteral("nb"));
        QDir().mkpath(audioDir());
    }
    void TearDown() override
    {
        m_audioPhases.reset();
        m_imagePhases.reset();
        for (AccountDevice *on : m_started) {
            on->container.notifier(audioBackupControllerProvider).stop();
            on->container.notifier(attachmentBackupControllerProvider).stop();
        }
        spinFor(50);
        attachmentFetcher() = {};
        AccountTest::TearDown();
    }

    /// A device signed up on the real account service (started with `serviceArgs`).
    AccountDevice &onService(QStringList serviceArgs = {})
    {
        startService(std::move(serviceArgs));
        AccountDevice &on = device();
        on.container.addOverride(connectivityProvider.overrideWithValue(connectivity()));
        signUp(on, QStringLiteral("backup@example.com"), QStringLiteral("correct horse"));
        return on;
    }
    /// A device signed in from stored records, speaking to `server`; its token never expires.
    AccountDevice &onRaw(RawHttpServer &server)
    {
        AccountDevice &on = device(server.baseUrl());
        on.container.addOverride(connectivityProvider.overrideWithValue(connectivity()));
        const QString session = QStringLiteral(R"({"token":"%1","refreshToken":"R1","email":"raw@example.com"})")
                                    .arg(accessToken(4102444800));
        syncWait(on.secure->write(AccountController::sessionKey(), session));
        syncWait(on.secure->write(AccountController::dataKeyKey(), QString::fromLatin1(kDataKey.toBase64())));
        EXPECT_TRUE(on.hydrate().isSignedIn());
        return on;
    }

    std::shared_ptr<FakeConnectivity> connectivity()
    {
        if (!m_connectivity)
            m_connectivity = std::make_shared<FakeConnectivity>();
        return m_connectivity;
    }
    std::shared_ptr<NoteRepository> sharedRepo()
    {
        return std::shared_ptr<NoteRepository>(&repo(), [](NoteRepository *) {});
    }

    /// A file of `bytes` bytes (sparse) at `filePath`.
    static void writeSized(const QString &filePath, qint64 bytes)
    {
        QFile file(filePath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("QRABtest");
        ASSERT_TRUE(file.resize(bytes));
    }
    /// A live note whose kept recording of `bytes` bytes lies in the audio folder; its id.
    QString recordedNote(qint64 bytes = 4096, qint64 createdAt = 1000)
    {
        const QString id = uuid();
        const QString file = audioDir() + QStringLiteral("/") + id + QStringLiteral(".m4a");
        writeSized(file, bytes);
        addNote(id, {.createdAt = createdAt, .audioPath = file});
        return id;
    }
    /// The note as the backlog reads it.
    Note noteOf(const QString &id)
    {
        for (const Note &note : syncWait(repo().getAllNotes(NoteSort::dateCreated, false))) {
            if (note.id == id)
                return note;
        }
        ADD_FAILURE() << "no such note " << id.toStdString();
        return {};
    }
    /// The backup id recorded on the note, or none.
    std::optional<QString> backupIdOf(const QString &noteId)
    {
        const QVariant value = scalar(QStringLiteral("SELECT audio_backup_id FROM notes WHERE id = ?1"), {noteId});
        return value.isNull() ? std::nullopt : std::optional<QString>(value.toString());
    }
    /// An image of `bytes` bytes on disk, indexed for `noteId` and referenced by its body.
    QString indexedImage(const QString &noteId, int bytes = 1000)
    {
        const QString id = writeImage(QStringLiteral("png"), bytes);
        indexRow(id, noteId, QStringLiteral("png"), bytes);
        addBlock(noteId, image(id));
        return id;
    }

    /// Builds the recording backup of `on`, recording each phase it publishes.
    AudioBackupController &startAudio(AccountDevice &on)
    {
        m_started.push_back(&on);
        m_audioPhases = std::make_unique<Subscription>(
            on.container.watch(audioBackupControllerProvider,
                               [this](const AudioBackupStatus &status) { audioPhases.append(status.phase); }));
        return on.container.notifier(audioBackupControllerProvider);
    }
    /// Builds the image backup of `on`, recording each phase it publishes.
    AttachmentBackupController &startImages(AccountDevice &on)
    {
        m_started.push_back(&on);
        m_imagePhases = std::make_unique<Subscription>(
            on.container.watch(attachmentBackupControllerProvider,
                               [this](const AttachmentBackupStatus &status) { imagePhases.append(status.phase); }));
        return on.container.notifier(attachmentBackupControllerProvider);
    }
    /// Waits until the last phase published is `phase` after at least `count` phases.
    template<typename Phase> bool waitFor(const QList<Phase> &phases, Phase phase, qsizetype count = 1)
    {
        const bool reached
            = spinUntil([&] { return phases.size() >= count && phases.last() == phase; });
        spinFor(50);
        return reached;
    }

    static inline const QByteArray kDataKey = QByteArray(32, '\x5a');

    ScopedFakeTime m_time;
    QList<AudioBackupPhase> audioPhases;
    QList<AttachmentBackupPhase> imagePhases;

private:
    std::shared_ptr<FakeConnectivity> m_connectivity;
    std::unique_ptr<Subscription> m_audioPhases;
    std::unique_ptr<Subscription> m_imagePhases;
    std::vector<AccountDevice *> m_started;
};

} // namespace orvane::test
