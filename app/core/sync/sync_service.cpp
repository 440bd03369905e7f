/*
 * Moves encrypted note changes between the local store and the sync service. A push seals this
 * device's unsent records and raises the push marks once the service has answered; a pull fetches
 * pages, opens them, merges them in small batches and stores how far it got. Both work from
 * cursors and clocks kept in the sync store, so an interrupted pass resumes from the last stored
 * point. When the changesets a pull needs are gone, a snapshot is restored and the pull goes on
 * from its cursor. An ordinary pass pushes, pulls and then uploads a snapshot if the last page
 * asked for one.
 */
#include "core/sync/sync_service.h"

#include "core/data/crdt_db.h"
#include "core/data/notes/note_repository.h"
#include "core/data/orvane_database.h"
#include "core/sync/crypto/sync_crypto.h"
#include "core/sync/sync_api.h"

#include <stdexcept>

using namespace Qt::Literals::StringLiterals;

namespace orvane {

namespace {

// The pointer must not be null: rethrowing is the way to reach the message of a stored exception,
// and rethrowing a null one is undefined.
QString errorText(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &caught) {
        return QString::fromUtf8(caught.what());
    } catch (...) {
        return u"Unknown error"_s;
    }
}

} // namespace

/// What merging one page has reached: its working cursor, the changesets merged and the notes
/// they touched.
struct SyncService::PageMerge {
    // Starts at the cursor the pull had reached and only rises, so a page on which nothing merges
    // leaves the stored cursor where it was.
    qint64 cursor = 0;
    int merged = 0;
    QSet<QString> touched;
};

std::shared_ptr<SyncService> SyncService::create(SyncServiceOptions options)
{
    return std::make_shared<SyncService>(std::move(options));
}

SyncService::SyncService(SyncServiceOptions options)
    : m_options(std::move(options))
{
    // Checked once here, so the other methods use the repository, store, token provider and key
    // without testing them again. The API client is the one optional part and gets a default
    // below.
    if (!m_options.repo || !m_options.store || !m_options.tokenProvider || m_options.dek.isEmpty())
        throw std::invalid_argument("SyncService needs a repository, a sync store, a token provider and a data key");
    if (!m_options.api)
        m_options.api = std::make_shared<SyncApi>();
}

SyncService::~SyncService() = default;

Merrow &SyncService::_crdt() const
{
    return m_options.repo->database().crdt();
}

// Derives the key on first use and keeps it for the life of the service. m_sek is set only after
// the wait, so calls that overlap during the first derivation each derive it.
QCoro::Task<QByteArray> SyncService::_sekKey()
{
    if (!m_sek) {
        // Named before awaiting: GCC 12 may destroy a co_await expression's temporaries twice.
        auto deriving = SyncCrypto::deriveSek(m_options.dek);
        const QByteArray key = co_await deriving;
        m_sek = key;
    }
    co_return QByteArray(*m_sek);
}

QCoro::Task<PullPage> SyncService::_fetchPage(qint64 after, std::optional<QString> excludeDevice)
{
    // Taken before the first wait: a page fetched ahead may be abandoned and outlive the pass.
    const auto self = shared_from_this();
    // A token is asked for on each page, so a long pull does not depend on the one it began with.
    auto asking = m_options.tokenProvider();
    const QString token = co_await asking;
    auto pulling = m_options.api->pull(token, after, std::move(excludeDevice));
    const PullPage page = co_await pulling;
    co_return page;
}

// ---- Push ----

QCoro::Task<void> SyncService::push(std::optional<Hlc> skipOwnRowsThrough)
{
    const auto self = shared_from_this();
    Merrow &crdt = _crdt();
    // Read before the changeset: the mark may be raised to this clock, and it must not cover an
    // edit made during the waits that follow.
    const Hlc canonical = crdt.canonicalTime();
    const QString nodeId = crdt.nodeId();

    auto reading = crdt.getChangeset(ChangesetFilter{nodeId, store().lastPushedHlc()});
    CrdtChangeset changeset = co_await reading;
    if (skipOwnRowsThrough) {
        changeset = _dropRestoredRows(changeset, *skipOwnRowsThrough);
        if (changeset.recordCount() == 0) {
            // Everything here came back from the account: nothing to send, and nothing before
            // this point needs sending later.
            store().setLastPushedHlc(canonical);
            co_return;
        }
    }
    if (changeset.recordCount() == 0)
        co_return;

    auto deriving = _sekKey();
    const QByteArray sek = co_await deriving;
    auto sealing = _sealChangesetOffMain(sek, changeset);
    const QString text = co_await sealing;
    auto asking = m_options.tokenProvider();
    const QString token = co_await asking;
    auto sending = m_options.api->push(token, nodeId, text, m_options.deviceName);
    const qint64 cursor = co_await sending;

    // Reached only when the service has answered. A failed send throws before this, leaves both
    // marks alone, and the next push collects the same records again.
    if (cursor > store().lastPushCursor())
        store().setLastPushCursor(cursor);
    // The new mark comes from the records sent, not from the present time. With records at clocks
    // 5 and 9 sent and an edit at 12 made during the upload, the mark becomes 9 and the edit goes
    // up with the next push.
    std::optional<Hlc> newest;
    for (const auto &[table, records] : changeset.tables()) {
        for (const SqlRow &record : records) {
            const QVariant modified = record.value(u"modified"_s);
            if (!modified.isValid())
                continue;
            // The clock arrives either as an Hlc value or as its text form, and both must compare
            // alike.
            const Hlc clock = modified.metaType() == QMetaType::fromType<Hlc>() ? modified.value<Hlc>()
                                                                                 : Hlc::parse(modified.toString());
            if (!newest || clock.compareTo(*newest) > 0)
                newest = clock;
        }
    }
    // Dropped rows can be newer than the newest row sent. With 15 sent, a restored row at 18 and a
    // canonical time of 20, the mark rises to 20, so the restored row is not collected next time.
    if (skipOwnRowsThrough && (!newest || canonical.compareTo(*newest) > 0))
        newest = canonical;
    if (newest)
        store().setLastPushedHlc(*newest);
}

// ---- Pull ----

QCoro::Task<int> SyncService::pull(bool includeOwn)
{
    const auto self = shared_from_this();
    auto deriving = _sekKey();
    const QByteArray sek = co_await deriving;
    const QString nodeId = _crdt().nodeId();
    const std::optional<QString> exclude = includeOwn ? std::nullopt : std::optional<QString>(nodeId);
    qint64 cursor = store().lastPulledCursor();
    // Cleared first, so a pull that throws does not leave the answer of an earlier one behind.
    m_snapshotDue = false;
    m_pacer.restart();

    bool bootstrapped = false;
    int merged = 0;
    auto fetching = _fetchPage(cursor, exclude);
    PullPage page = co_await fetching;
    for (;;) {
        if (page.bootstrapRequired) {
            // The changesets after the cursor were collected; only a snapshot brings this device
            // past them, and once is all a pull gets.
            if (bootstrapped)
                throw SyncPoisonException(cursor, noReadableSnapshotCause());
            auto restoring = bootstrapFromSnapshot();
            const bool restored = co_await restoring;
            if (!restored)
                throw SyncPoisonException(cursor, noReadableSnapshotCause());
            bootstrapped = true;
            // The restore moves the cursor in the store, not this local copy, so it is read again
            // before refetching.
            cursor = store().lastPulledCursor();
            auto refetching = _fetchPage(cursor, exclude);
            page = co_await refetching;
            continue;
        }
        if (page.items.isEmpty())
            break;

        // The next page is on its way while this one is opened and merged.
        std::optional<QCoro::Task<PullPage>> next;
        if (page.hasMore)
            next.emplace(_fetchPage(page.items.last().cursor, exclude));

        QStringList texts;
        texts.reserve(page.items.size());
        for (const PullItem &item : std::as_const(page.items))
            texts.append(item.ciphertext);
        auto opening = _openPageOffMain(sek, texts);
        PageOpening opened = co_await opening;
        _trackRestoredOwn(opened.decoded);

        PageMerge landed{cursor, 0, {}};
        // Counted before the list is moved away. It is also the index of the first item that did
        // not open: with five items and three opened, items 0 to 2 are merged and the failure
        // names the cursor of item 3.
        const qsizetype openedCount = opened.decoded.size();
        auto merging = _mergeBatches(page.items, std::move(opened.decoded), landed);
        std::optional<SyncPoisonException> poison = co_await merging;
        // A merge failure takes precedence because it lies earlier in the page than the item that
        // would not open.
        if (!poison && opened.error)
            poison.emplace(page.items.at(openedCount).cursor, *opened.error);
        if (poison) {
            // Abandoned, not awaited: whatever it brings is ignored.
            next.reset();
        }
        cursor = landed.cursor;
        merged += landed.merged;
        // Landing comes before the throw, so the changesets merged ahead of a bad item stay
        // indexed and their cursor is stored.
        auto landing = _landPage(landed, includeOwn);
        co_await landing;
        if (poison)
            throw *poison;
        if (!next)
            break;
        // A failure of the early fetch surfaces here, after the current page has landed, so it
        // costs no finished work.
        page = co_await *next;
    }
    m_snapshotDue = page.snapshotDue;
    co_return merged;
}

// Returns a failure instead of throwing it, so the caller can still land what was merged before
// it. An empty result means all of the decoded changesets were merged.
QCoro::Task<std::optional<SyncPoisonException>> SyncService::_mergeBatches(const QList<PullItem> &items,
                                                                           QList<CrdtChangeset> decoded,
                                                                           PageMerge &page)
{
    Merrow &crdt = _crdt();
    // Called only after a changeset has merged, which keeps the page's cursor from passing one
    // that has not.
    const auto counted = [&](qsizetype index) {
        page.touched.unite(touchedNotes(decoded.at(index)));
        ++page.merged;
        page.cursor = std::max(page.cursor, items.at(index).cursor);
    };

    qsizetype start = 0;
    while (start < decoded.size()) {
        // The first changeset whatever its size, then the following ones while the batch stays
        // within the limit.
        qsizetype end = start + 1;
        // If the limit were 100, sizes 60, 30 and 20 would give a batch of 90 and leave the 20 for
        // the next; a single changeset of 150 would go alone.
        qsizetype records = decoded.at(start).recordCount();
        while (end < decoded.size() && records + decoded.at(end).recordCount() <= kBatchRecords) {
            records += decoded.at(end).recordCount();
            ++end;
        }

        // A flag carries the outcome out of the handler, because co_await is not allowed inside a
        // catch block and the fallback has to wait.
        bool batchMerged = true;
        try {
            auto merging = crdt.merge(combineChangesets(decoded.mid(start, end - start)));
            co_await merging;
        } catch (...) {
            batchMerged = false;
        }
        if (batchMerged) {
            for (qsizetype i = start; i < end; ++i)
                counted(i);
            auto pacing = m_pacer.pace();
            co_await pacing;
            start = end;
            continue;
        }

        // One of them is bad: merge them alone, in order, to land every one before it.
        for (qsizetype i = start; i < end; ++i) {
            std::exception_ptr failure;
            try {
                auto merging = crdt.merge(decoded.at(i));
                co_await merging;
            } catch (...) {
                failure = std::current_exception();
            }
            if (failure)
                co_return SyncPoisonException(items.at(i).cursor, errorText(failure), failure);
            counted(i);
            auto pacing = m_pacer.pace();
            co_await pacing;
        }
        // Every changeset merged on its own, so the batch's failure is dropped and the next batch
        // starts.
        start = end;
    }
    co_return std::nullopt;
}

// The search index is rebuilt before the cursor is stored. If the rebuild fails, the cursor stays
// back and the next pull brings the same page and its notes again.
QCoro::Task<void> SyncService::_landPage(const PageMerge &page, bool includeOwn)
{
    if (!page.touched.isEmpty()) {
        auto rebuilding = repo().rebuildFtsForNotes(page.touched);
        co_await rebuilding;
    }
    if (page.cursor > store().lastPulledCursor())
        store().setLastPulledCursor(page.cursor);
    if (!includeOwn && page.merged > 0 && m_onRemoteChange)
        m_onRemoteChange();
}

// ---- Snapshots ----

QCoro::Task<bool> SyncService::bootstrapFromSnapshot()
{
    const auto self = shared_from_this();
    auto deriving = _sekKey();
    const QByteArray sek = co_await deriving;
    const QString nodeId = _crdt().nodeId();
    m_pacer.restart();

    // Unset asks without an upper bound; after an unreadable snapshot it holds that one's cursor.
    // If 90 cannot be opened, the next request passes 90 and an answer of 60 is tried, while
    // another 90 ends the search with false.
    std::optional<qint64> before;
    for (;;) {
        auto asking = m_options.tokenProvider();
        const QString token = co_await asking;
        auto fetching = m_options.api->getBootstrap(token, nodeId, before);
        const std::optional<Bootstrap> snapshot = co_await fetching;
        if (!snapshot)
            co_return false;
        // A service that answers the same or a newer snapshot again would keep this loop going.
        if (before && snapshot->cursor >= *before)
            co_return false;

        std::optional<CrdtChangeset> restored;
        try {
            auto opening = _openSnapshotOffMain(sek, snapshot->ciphertext);
            restored = co_await opening;
        } catch (...) {
            // Unreadable here: the service offers an older one below this cursor.
        }
        if (!restored) {
            before = snapshot->cursor;
            continue;
        }

        _trackRestoredOwn({*restored});
        QSet<QString> touched;
        for (const CrdtChangeset &piece : splitChangeset(*restored)) {
            auto merging = _crdt().merge(piece);
            co_await merging;
            touched.unite(touchedNotes(piece));
            auto pacing = m_pacer.pace();
            co_await pacing;
        }
        if (!touched.isEmpty()) {
            auto rebuilding = repo().rebuildFtsForNotes(touched);
            co_await rebuilding;
        }
        // Stored after all pieces are merged and indexed, so an interrupted restore does not count
        // as done. It never lowers a cursor that is already further on.
        if (snapshot->cursor > store().lastPulledCursor())
            store().setLastPulledCursor(snapshot->cursor);
        co_return true;
    }
}

QCoro::Task<void> SyncService::_maybeWriteSnapshot()
{
    // A second caller returns at once and does not wait for the upload in progress.
    if (m_snapshotInFlight)
        co_return;
    const auto self = shared_from_this();
    m_snapshotInFlight = true;
    try {
        auto uploading = _uploadSnapshot();
        co_await uploading;
    } catch (...) {
        // A snapshot only saves other devices work; its failure never fails a pass.
    }
    // Reached after a failure too, since the handler swallows it; a flag left set would block
    // every later snapshot of this service.
    m_snapshotInFlight = false;
}

QCoro::Task<void> SyncService::_uploadSnapshot()
{
    // Ordinary pulls leave out this device's own changes, so the pulled cursor can stay below the
    // last push. The value is taken before the records are read, so a cursor that rises during the
    // waits is not claimed.
    const qint64 covering = std::max(store().lastPulledCursor(), store().lastPushCursor());
    if (covering < 1)
        co_return;
    // No filter here, unlike in a push: a snapshot has to carry the other devices' records as
    // well.
    auto reading = _crdt().getChangeset();
    const CrdtChangeset changeset = co_await reading;
    if (changeset.recordCount() == 0)
        co_return;
    auto deriving = _sekKey();
    const QByteArray sek = co_await deriving;
    auto sealing = _sealSnapshotOffMain(sek, changeset);
    const QString text = co_await sealing;
    auto asking = m_options.tokenProvider();
    const QString token = co_await asking;
    auto sending = m_options.api->pushSnapshot(token, _crdt().nodeId(), covering, text);
    co_await sending;
}

// ---- A later pass ----

QCoro::Task<int> SyncService::syncNow()
{
    const auto self = shared_from_this();
    // A failed push ends the pass before the pull. A failed snapshot does not, so the merged count
    // still reaches the caller.
    auto pushing = push();
    co_await pushing;
    auto pulling = pull(false);
    const int merged = co_await pulling;
    if (m_snapshotDue) {
        auto snapshotting = _maybeWriteSnapshot();
        co_await snapshotting;
    }
    co_return merged;
}

} // namespace orvane
