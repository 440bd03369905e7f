#include "core/data/tombstone_vacuum_gate.h"
#include "platform/prefs/in_memory_preferences.h"
#include "platform/time/fake_time.h"
#include "support/sync_wait.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace orvane;
using namespace orvane::test;
using namespace std::chrono_literals;

namespace {

struct VacuumCalls {
    FakeClock *clock = nullptr;
    int calls = 0;
    bool fail = false;
    int count = 12001;
};

QCoro::Task<int> vacuumOnce(std::shared_ptr<VacuumCalls> calls)
{
    ++calls->calls;
    if (calls->fail)
        throw std::runtime_error("disk I/O error");
    // Time passes while the vacuum runs.
    calls->clock->advance(5s);
    co_return calls->count;
}

class StoreOpenVacuumGate : public ::testing::Test
{
protected:
    void SetUp() override { m_calls->clock = &m_time.clock(); }
    int run()
    {
        return syncWait(runTombstoneVacuumGate(m_preferences, [calls = m_calls] { return vacuumOnce(calls); }));
    }
    std::optional<qint64> stored() const { return m_preferences->getInt(tombstoneVacuumAtKey()); }

    ScopedFakeTime m_time;
    std::shared_ptr<InMemoryPreferences> m_preferences = std::make_shared<InMemoryPreferences>();
    std::shared_ptr<VacuumCalls> m_calls = std::make_shared<VacuumCalls>();
};

TEST_F(StoreOpenVacuumGate, RunsAtMostOncePerDay)
{
    EXPECT_EQ(run(), 12001);
    // Read after the vacuum.
    EXPECT_EQ(stored(), m_time.clock().nowMillis());
    const qint64 first = *stored();

    m_time.advance(23h + 59min);
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(m_calls->calls, 1);
    EXPECT_EQ(stored(), first);

    // Now exactly 24 hours, or 86400000 ms, have passed, which is enough to open the gate. The
    // vacuum's own 5 s are added to the time stored below.
    m_time.advance(1min);
    m_calls->count = 3;
    EXPECT_EQ(run(), 3);
    EXPECT_EQ(m_calls->calls, 2);
    EXPECT_EQ(stored(), first + 86400000 + 5000);
}

TEST_F(StoreOpenVacuumGate, AFailedVacuumLeavesTheGateOpen)
{
    // Exactly a day old, so the gate opens. The failure comes back as 0 and the old time stays,
    // which lets the next run try again at once.
    const qint64 dayAgo = m_time.clock().nowMillis() - 86400000;
    m_preferences->setInt(tombstoneVacuumAtKey(), dayAgo);
    m_calls->fail = true;
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(stored(), dayAgo);

    m_calls->fail = false;
    EXPECT_EQ(run(), 12001);
    EXPECT_EQ(m_calls->calls, 2);
    EXPECT_EQ(stored(), m_time.clock().nowMillis());
}

} // namespace
