#pragma once

// Moves changes between this device's replicated note store and the account service: pushes the
// records written here, pulls what other devices pushed page by page, restores the store from a
// snapshot when the service asks for it or the device starts from nothing, and uploads snapshots.
// Every payload travels sealed (gzip'd JSON in an AES-256-GCM box under the sync key, in Base64);
// sealing and opening run on one-shot workers. The watermarks live in the SyncStore.
//
//   auto service = SyncService::create({.repo = repository, .store = syncStore,
//                                       .tokenProvider = [account] { return account->freshToken(); },
//                                       .dek = *account->dataKey()});
//   service->setOnRemoteChange([&] { refreshNotes(); });
//   const int merged = co_await service->syncNow();      // push, pull, snapshot when due
//
// Rules that hold throughout:
// - A watermark never runs ahead of what was merged or accepted: the pulled cursor moves per
//   landed page, the push watermarks only after the service accepted the push.
// - A pulled change that cannot be opened or merged ends the pass with SyncPoisonException after
//   everything before it has been merged and landed; the cursor stays in front of it.
// - Service, token, store and worker failures end the pass unchanged (SyncApiException and the
//   rest); snapshot uploads never fail a pass.
// - Long merges give way to the event loop after every 24 ms of work (WorkPacer, on the app's
//   clock).
//
// One pass runs at a time (the sync controller sees to it); only snapshot uploads guard
// themselves. The service must be owned by a shared_ptr (create): every operation keeps it alive
// until it ends, so the controller may drop it during a pass.

#include "core/sync/sync_api_types.h"
#include "core/sync/sync_poison_exception.h"
#include "core/sync/sync_store.h"
#include "core/sync/work_pacer.h"
#include "crdt/crdt_changeset.h"
#include "crdt/hlc.h"

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace orvane {

class Merrow;
class NoteRepository;
class SyncApi;
class SyncService;

/// The named values a service is built with; the controller's factory takes the same.
struct SyncServiceOptions {
    /// Required: the repository, through which the service reaches the replicated store.
    std::shared_ptr<NoteRepository> repo;
    /// Required: the watermarks.
    std::shared_ptr<SyncStore> store;
    /// Required: yields a fresh access token; called before every request.
    std::function<QCoro::Task<QString>()> tokenProvider;
    /// Required: the account's 32-byte data key.
    QByteArray dek;
    /// The service client; one over the compiled-in base URL when none is given.
    std::shared_ptr<SyncApi> api;
    /// Sent with every push when given; the controller never sets it.
    std::optional<QString> deviceName;
};

/// Builds a service from its named values (SyncService::create by default).
using SyncServiceFactory = std::function<std::shared_ptr<SyncService>(SyncServiceOptions)>;

class SyncService : public std::enable_shared_from_this<SyncService>
{
public:
    /// The most records one merge call takes from a page, and the size of a snapshot's pieces.
    static constexpr qsizetype kBatchRecords = 600;
    /// Work time after which long merges give way to the event loop.
    static constexpr std::chrono::microseconds kWorkSlice{24'000};
    /// The cause of a bootstrap that cannot be satisfied.
    static QString noReadableSnapshotCause()
    {
        return QStringLiteral("no readable snapshot above the server GC floor");
    }

    /// What opening one pulled page gave: the changesets opened, in order, up to the first text
    /// that failed, and that failure's text (none when every text opened).
    struct PageOpening {
        QList<CrdtChangeset> decoded;
        std::optional<QString> error;
    };

    /// A service over `options`. Throws std::invalid_argument when a required value is missing.
    static std::shared_ptr<SyncService> create(SyncServiceOptions options);
    /// Use create(): the operations need the service to be owned by a shared_ptr.
    explicit SyncService(SyncServiceOptions options);
    ~SyncService();
    SyncService(const SyncService &) = delete;
    SyncService &operator=(const SyncService &) = delete;

    /// Called after a page of other devices' changes has landed (a pull without `includeOwn` that
    /// merged at least one changeset of the page); never after a snapshot restore. The controller
    /// refreshes the note lists with it.
    void setOnRemoteChange(std::function<void()> callback) { m_onRemoteChange = std::move(callback); }

    /// Sends this device's records modified since the last pushed clock. With
    /// `skipOwnRowsThrough`, records whose clock is not later than it (own records that came
    /// back from the account) are left out; when nothing is left, the canonical clock read at the
    /// start becomes the last pushed clock and nothing is sent. Without records nothing is sent
    /// and no watermark moves.
    QCoro::Task<void> push(std::optional<Hlc> skipOwnRowsThrough = std::nullopt);
    /// Merges the pages after the last pulled cursor (this device's own pushes too with
    /// `includeOwn`), restoring a snapshot first when the service demands it. Returns the number
    /// of changesets merged.
    QCoro::Task<int> pull(bool includeOwn = false);
    /// Restores the newest snapshot that opens, asking for older ones past unreadable ones.
    /// Returns false when the service has none that can be read.
    QCoro::Task<bool> bootstrapFromSnapshot();
    /// A later pass: push, pull, and a snapshot upload when the service asked for one. Returns
    /// the pull's count.
    QCoro::Task<int> syncNow();
    /// Uploads a snapshot of the whole store, covering the higher of the two cursors; does
    /// nothing while one is in flight, while both cursors are 0 or when the store holds no
    /// record. Never fails.
    QCoro::Task<void> _maybeWriteSnapshot();

    /// The repository.
    NoteRepository &repo() const { return *m_options.repo; }
    /// The watermarks.
    SyncStore &store() const { return *m_options.store; }
    /// The newest clock of this device's own records seen among pulled or restored records;
    /// none until one was seen. The first sync pushes with it as `skipOwnRowsThrough`.
    std::optional<Hlc> restoredOwnHlc() const { return m_restoredOwn; }
    /// Whether the last pull's last answer asked for a snapshot.
    bool snapshotDue() const { return m_snapshotDue; }

    // Changeset helpers.

    /// The same records in consecutive changesets of at most kBatchRecords records each: rows are
    /// taken table by table, in order, and a new piece starts whenever the current one is full, so
    /// a table may spread over pieces. Tables without rows are left out.
    static QList<CrdtChangeset> splitChangeset(const CrdtChangeset &changeset);
    /// One changeset holding, per table in order of first appearance, the rows of all of them in
    /// order.
    static CrdtChangeset combineChangesets(const QList<CrdtChangeset> &changesets);
    /// The ids of the notes a changeset touches: each text `id` of `notes` and `note_id` of
    /// `note_blocks`.
    static QSet<QString> touchedNotes(const CrdtChangeset &changeset);
    /// `changeset` with only the rows whose clock is later than `through`; tables left without
    /// rows are removed.
    static CrdtChangeset _dropRestoredRows(const CrdtChangeset &changeset, const Hlc &through);
    /// Raises the restored-own clock to the newest clock of this device's node among the rows.
    void _trackRestoredOwn(const QList<CrdtChangeset> &changesets);

    // Sealing and opening. The blocking forms run on workers; the *OffMain forms hand a copy of
    // the key and the data to a fresh one-shot worker and bring the result back.

    /// Base64 of the box of ChangesetCodec::encode(changeset) under `sek`.
    static QString _sealChangeset(const QByteArray &sek, const CrdtChangeset &changeset);
    /// Base64 of the box of SnapshotCodec::encode(changeset) under `sek`.
    static QString _sealSnapshotStatic(const QByteArray &sek, const CrdtChangeset &changeset);
    /// Opens the texts one after the other and stops at the first that fails.
    static PageOpening _openPage(const QByteArray &sek, const QStringList &texts);
    /// The changeset of a sealed snapshot; any failure is thrown.
    static CrdtChangeset _openSnapshotStatic(const QByteArray &sek, const QString &text);
    static QCoro::Task<QString> _sealChangesetOffMain(QByteArray sek, CrdtChangeset changeset);
    static QCoro::Task<QString> _sealSnapshotOffMain(QByteArray sek, CrdtChangeset changeset);
    static QCoro::Task<PageOpening> _openPageOffMain(QByteArray sek, QStringList texts);
    static QCoro::Task<CrdtChangeset> _openSnapshotOffMain(QByteArray sek, QString text);

private:
    struct PageMerge;

    Merrow &_crdt() const;
    QCoro::Task<QByteArray> _sekKey();
    QCoro::Task<PullPage> _fetchPage(qint64 after, std::optional<QString> excludeDevice);
    QCoro::Task<std::optional<SyncPoisonException>> _mergeBatches(const QList<PullItem> &items,
                                                                  QList<CrdtChangeset> decoded, PageMerge &page);
    QCoro::Task<void> _landPage(const PageMerge &page, bool includeOwn);
    QCoro::Task<void> _uploadSnapshot();

    SyncServiceOptions m_options;
    std::optional<QByteArray> m_sek;
    std::function<void()> m_onRemoteChange;
    std::optional<Hlc> m_restoredOwn;
    bool m_snapshotDue = false;
    bool m_snapshotInFlight = false;
    WorkPacer m_pacer{kWorkSlice};
};

} // namespace orvane
