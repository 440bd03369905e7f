#pragma once

// Helpers of the sync controller tests: a signed-in device on the real account service whose
// container holds the sync controller, fake time for its timers, the statuses it published, and
// another device that pushes notebooks to the account through the bare client.

#include "account_test_support.h"
#include "sync_service_test_support.h"

#include "core/sync/merge_prompt_controller.h"
#include "core/sync/sync_controller.h"
#include "platform/time/fake_time.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <functional>

namespace orvane::test {

/// Runs the event loop until `done` holds or 20 s of real time have passed; whether it held.
inline bool spinUntil(const std::function<bool()> &done)
{
    QElapsedTimer elapsed;
    elapsed.start();
    while (!done()) {
        if (elapsed.elapsed() > 20'000)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

/// Runs the event loop for `ms` of real time (answers in flight land).
inline void spinFor(int ms)
{
    QElapsedTimer elapsed;
    elapsed.start();
    while (elapsed.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

class SyncControllerFixture : public AccountTest
{
protected:
    void SetUp() override
    {
        AccountTest::SetUp();
        startService();
        m_device = &device();
        signUp(*m_device, QStringLiteral("sync@example.com"), QStringLiteral("correct horse"));
        m_sek = SyncCrypto::hkdf(*m_device->account().dataKey(), SyncCrypto::kSyncLabel);
        m_client = std::make_shared<SyncApi>(service().baseUrl());
        // This device's own library: one notebook, as start-up seeds it.
        syncWait(repo().createNotebook(QStringLiteral("Notes")));
    }
    void TearDown() override
    {
        m_statuses.reset();
        if (m_device && m_controllerStarted)
            m_device->container.notifier(syncControllerProvider).stop();
        spinFor(50);
        m_client.reset();
        AccountTest::TearDown();
    }

    AccountDevice &dev() { return *m_device; }
    SyncController &controller() { return dev().container.notifier(syncControllerProvider); }
    SyncStatus status() { return dev().container.read(syncControllerProvider); }
    SyncStore store() { return SyncStore(dev().preferences); }

    /// Starts the controller (and with it the first pass), recording every status it publishes.
    void startController(SyncServiceFactory factory = {})
    {
        if (factory) {
            dev().container.addOverride(syncControllerProvider.overrideWith(
                [factory] { return std::make_shared<SyncController>(factory); }));
        }
        m_statuses = std::make_unique<Subscription>(dev().container.watch(
            syncControllerProvider, [this](const SyncStatus &status) { m_published.append(status); }));
        m_controllerStarted = true;
    }
    /// Waits until a pass has ended (idle, offline or error after a syncing status).
    void waitForPassEnd()
    {
        ASSERT_TRUE(spinUntil([this] {
            return !m_published.isEmpty() && m_published.last().phase != SyncPhase::syncing
                && syncingCount() > m_passesSeen;
        })) << "no pass ended";
        m_passesSeen = syncingCount();
        // Let the work that follows a pass (vacuum, reruns) settle.
        spinFor(100);
    }
    /// How many times syncing was published.
    int syncingCount() const
    {
        int count = 0;
        for (const SyncStatus &status : m_published)
            count += status.phase == SyncPhase::syncing ? 1 : 0;
        return count;
    }
    const QList<SyncStatus> &published() const { return m_published; }

    /// Pushes a notebook as another device of the account.
    void pushAccountNotebook(const QString &id, const QString &name)
    {
        CrdtChangeset changeset;
        changeset.insert(QStringLiteral("notebooks"), SqlRows{notebookRecord(id, name, 1)});
        const QString token = syncWait(dev().account().freshToken());
        syncWait(m_client->push(token, kOtherNode, SyncService::_sealChangeset(m_sek, changeset)));
    }
    /// The ids of the live notebooks, trashed or not, and of those in the Trash.
    QStringList column(const QString &sql)
    {
        QStringList values;
        for (const SqlRow &row : syncWait(repo().database().crdt().connection().query(sql)))
            values.append(row.valueAt(0).toString());
        return values;
    }

    ScopedFakeTime m_time;

private:
    AccountDevice *m_device = nullptr;
    QByteArray m_sek;
    std::shared_ptr<SyncApi> m_client;
    std::unique_ptr<Subscription> m_statuses;
    QList<SyncStatus> m_published;
    int m_passesSeen = 0;
    bool m_controllerStarted = false;
};

} // namespace orvane::test
