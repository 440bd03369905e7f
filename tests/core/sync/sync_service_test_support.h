#pragma once

// Helpers of the sync pass tests: devices (a note store with its own watermarks and sync service)
// signed in to one account on the real account service, another device that pushes crafted or
// damaged texts straight through the client, and replicated rows to fill changesets with.

#include "core/data/crdt_db.h"
#include "core/data/notes/note_repository.h"
#include "core/data/orvane_database.h"
#include "core/sync/crypto/sync_crypto.h"
#include "core/sync/sync_api.h"
#include "core/sync/sync_service.h"
#include "core/sync/sync_store.h"
#include "platform/prefs/in_memory_preferences.h"
#include "platform/time/clock.h"
#include "account_test_support.h"

#include <memory>
#include <vector>

namespace orvane::test {

/// The node id of the device that pushes through the bare client.
inline const QString kOtherNode = QStringLiteral("0d9e8f7a-6b5c-4d3e-8f1a-2b3c4d5e6f70");

/// One device: a note store, its watermarks and a sync service over them.
struct SyncPeer {
    std::unique_ptr<OrvaneDatabase> database;
    std::shared_ptr<NoteRepository> repo;
    std::shared_ptr<InMemoryPreferences> preferences = std::make_shared<InMemoryPreferences>();
    std::shared_ptr<SyncStore> store = std::make_shared<SyncStore>(preferences);
    std::shared_ptr<SyncService> service;

    Merrow &crdt() const { return repo->database().crdt(); }
    /// The first column of every row of `sql`, read on the plain connection.
    QStringList column(const QString &sql) const
    {
        QStringList values;
        for (const SqlRow &row : syncWait(repo->database().crdt().connection().query(sql)))
            values.append(row.valueAt(0).toString());
        return values;
    }
    /// The names of the live notebooks, sorted.
    QStringList notebookNames() const
    {
        return column(QStringLiteral("SELECT name FROM notebooks WHERE is_deleted = 0 ORDER BY name"));
    }
};

/// A notebook record of another node, ready to merge (its clock a value). `counter` keeps the
/// clocks of one changeset apart; `aheadMicros` moves the clock into the future.
inline SqlRow notebookRecord(const QString &id, const QString &name, qint64 counter, qint64 aheadMicros = 0,
                             const QString &node = kOtherNode)
{
    const Hlc clock(Clock::current().nowMicros() - 1'000'000 + aheadMicros, counter, node);
    return SqlRow{{QStringLiteral("id"), id},
                  {QStringLiteral("name"), name},
                  {QStringLiteral("position"), 1000.0},
                  {QStringLiteral("created_at"), qint64(1)},
                  {QStringLiteral("deleted_at"), QVariant()},
                  {QStringLiteral("is_deleted"), qint64(0)},
                  {QStringLiteral("hlc"), QVariant::fromValue(clock)},
                  {QStringLiteral("node_id"), node},
                  {QStringLiteral("modified"), clock.toString()}};
}

/// A folder record of another node in notebook "nb".
inline SqlRow folderRecord(const QString &id, qint64 counter)
{
    const Hlc clock(Clock::current().nowMicros() - 1'000'000, counter, kOtherNode);
    return SqlRow{{QStringLiteral("id"), id},
                  {QStringLiteral("notebook_id"), QStringLiteral("nb")},
                  {QStringLiteral("parent_id"), QVariant()},
                  {QStringLiteral("name"), id},
                  {QStringLiteral("position"), 1000.0},
                  {QStringLiteral("deleted_at"), QVariant()},
                  {QStringLiteral("is_deleted"), qint64(0)},
                  {QStringLiteral("hlc"), QVariant::fromValue(clock)},
                  {QStringLiteral("node_id"), kOtherNode},
                  {QStringLiteral("modified"), clock.toString()}};
}

/// A bare note record of another node in notebook "nb".
inline SqlRow noteRecord(const QString &id, qint64 counter)
{
    const Hlc clock(Clock::current().nowMicros() - 1'000'000, counter, kOtherNode);
    return SqlRow{{QStringLiteral("id"), id},
                  {QStringLiteral("notebook_id"), QStringLiteral("nb")},
                  {QStringLiteral("folder_id"), QVariant()},
                  {QStringLiteral("title"), id},
                  {QStringLiteral("preview"), QString()},
                  {QStringLiteral("summary"), QString()},
                  {QStringLiteral("style"), QStringLiteral("outline")},
                  {QStringLiteral("position"), 1000.0},
                  {QStringLiteral("created_at"), qint64(1)},
                  {QStringLiteral("is_deleted"), qint64(0)},
                  {QStringLiteral("hlc"), QVariant::fromValue(clock)},
                  {QStringLiteral("node_id"), kOtherNode},
                  {QStringLiteral("modified"), clock.toString()}};
}

/// `count` records of `table` made by `make` (id prefix, counter).
template<typename Make>
CrdtChangeset changesetOf(const QString &table, int count, const QString &prefix, Make make)
{
    SqlRows rows;
    for (int i = 0; i < count; ++i)
        rows.append(make(prefix + QString::number(i), i));
    CrdtChangeset changeset;
    changeset.insert(table, rows);
    return changeset;
}

/// An account on the real service with devices signed in to it.
class SyncServiceTest : public AccountTest
{
protected:
    void SetUp() override
    {
        AccountTest::SetUp();
        startService();
        m_account = &device();
        signUp(*m_account, QStringLiteral("sync@example.com"), QStringLiteral("correct horse"));
        const auto key = m_account->account().dataKey();
        ASSERT_TRUE(key.has_value());
        m_dek = *key;
        m_sek = SyncCrypto::hkdf(m_dek, SyncCrypto::kSyncLabel);
        m_client = std::make_shared<SyncApi>(service().baseUrl());
    }
    void TearDown() override
    {
        for (auto &peer : m_peers) {
            peer->service.reset();
            peer->repo.reset();
            if (peer->database)
                syncWait(peer->database->close());
        }
        m_peers.clear();
        m_client.reset();
        AccountTest::TearDown();
    }

    /// A token of the account.
    QString token() { return syncWait(m_account->account().freshToken()); }
    /// The account's data key and the sync key derived from it.
    QByteArray dek() const { return m_dek; }
    QByteArray sek() const { return m_sek; }
    /// The bare client, for another device and for looking at what the service holds.
    SyncApi &client() { return *m_client; }

    /// A sync service over `peer`'s repository and watermarks (a new one replaces the old).
    void attach(SyncPeer &peer, QString baseUrl = {})
    {
        auto *account = m_account;
        peer.service = SyncService::create(
            {.repo = peer.repo,
             .store = peer.store,
             .tokenProvider = [account] { return account->account().freshToken(); },
             .dek = m_dek,
             .api = std::make_shared<SyncApi>(baseUrl.isEmpty() ? service().baseUrl() : baseUrl)});
    }
    /// The fixture's own note store as a device, with fresh watermarks.
    SyncPeer &localPeer()
    {
        auto peer = std::make_unique<SyncPeer>();
        peer->repo = std::shared_ptr<NoteRepository>(&repo(), [](NoteRepository *) {});
        attach(*peer);
        m_peers.push_back(std::move(peer));
        return *m_peers.back();
    }
    /// A device with a store of its own in the test's folder.
    SyncPeer &newPeer(const QString &name, const QString &nodeId)
    {
        auto peer = std::make_unique<SyncPeer>();
        const QString file = path(name + QStringLiteral(".db"));
        peer->database = syncWait(OrvaneDatabase::open(QStringLiteral("peer key"), nodeId, file));
        peer->repo = std::make_shared<NoteRepository>(*peer->database);
        attach(*peer);
        m_peers.push_back(std::move(peer));
        return *m_peers.back();
    }

    /// Pushes `text` as the other device; its cursor.
    qint64 pushText(const QString &text) { return syncWait(m_client->push(token(), kOtherNode, text)); }
    /// Pushes `changeset` sealed with the account's sync key as the other device; its cursor.
    qint64 pushChangeset(const CrdtChangeset &changeset)
    {
        return pushText(SyncService::_sealChangeset(m_sek, changeset));
    }
    /// A text sealed under a key that is not the account's.
    static QString foreignText(const CrdtChangeset &changeset = {})
    {
        return SyncService::_sealChangeset(QByteArray(SyncCrypto::kKeyBytes, 'f'), changeset);
    }

private:
    AccountDevice *m_account = nullptr;
    QByteArray m_dek;
    QByteArray m_sek;
    std::shared_ptr<SyncApi> m_client;
    std::vector<std::unique_ptr<SyncPeer>> m_peers;
};

} // namespace orvane::test
