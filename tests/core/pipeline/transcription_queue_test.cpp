/*
 * Exercises TranscriptionQueue with callbacks that write, read and fail on demand. A segment goes
 * from enqueue through spill, which puts it in a file, to transcribe, which reads that file, and
 * then to the result callback; the queue deletes the file. Harness records what reached it and
 * holds segments back by delays or gates. As the work is asynchronous, tests wait until a segment
 * is known to be in progress before they pause, clear or drop the queue.
 */
#include "core/pipeline/transcription_queue.h"

#include "platform/async/completion.h"
#include "platform/time/timers.h"

#include "engine_test_support.h"
#include "support/sync_wait.h"
#include "support/temp_dir_fixture.h"

#include <QFile>

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <stdexcept>

using namespace orvane;
using namespace std::chrono_literals;
using orvane::test::startInBackground;
using orvane::test::syncWait;
using orvane::test::waitUntil;

namespace {

class SpillError : public std::runtime_error
{
public:
    SpillError()
        : std::runtime_error("disk full")
    {
    }
};

// The message has two lines so that a test can show that the log keeps just the first.
class TranscribeError : public std::runtime_error
{
public:
    TranscribeError()
        : std::runtime_error("no speech\nat line 2")
    {
    }
};

// Spills into real files and transcribes them by reading them back; delays, gates and failures
// per segment index.
struct Harness {
    QString folder;
    std::map<int, std::chrono::milliseconds> spillDelay;
    std::map<int, std::chrono::milliseconds> transcribeDelay;
    // A segment with an entry here stops in transcribe until the test completes the gate, which
    // holds it in progress without relying on timing.
    std::map<int, std::shared_ptr<Completion>> gates;
    std::set<int> failSpill;
    std::set<int> failTranscribe;
    // Filled when a transcription starts, before its delay and gate, whereas results is filled
    // when the queue reports.
    QList<int> transcribing;
    QList<std::pair<int, QString>> results;
    QStringList events;

    QString fileOf(int index) const { return folder + QStringLiteral("/orvane_chunk_%1.wav").arg(index); }

    // The callbacks keep a pointer to this harness, so it must outlive the queue and a
    // transcription still running after the queue is gone. Settings are looked up when a callback
    // runs, so a test may change them after the queue is made.
    std::unique_ptr<TranscriptionQueue> makeQueue()
    {
        return std::make_unique<TranscriptionQueue>(
            [this](int index, QByteArray pcm) { return spill(this, index, std::move(pcm)); },
            [this](QString path) { return transcribe(this, std::move(path)); },
            [this](int index, const QString &text) { results.append({index, text}); },
            [this](const QString &event, const QString &detail) { events.append(event + u'|' + detail); });
    }

    static QCoro::Task<QString> spill(Harness *h, int index, QByteArray pcm)
    {
        if (h->spillDelay.contains(index)) {
            auto delay = Timers::current().delay(h->spillDelay[index]);
            co_await delay;
        }
        if (h->failSpill.contains(index))
            throw SpillError();
        QFile file(h->fileOf(index));
        if (!file.open(QIODevice::WriteOnly) || file.write(pcm) != pcm.size())
            throw std::runtime_error("cannot write");
        // The local file is destroyed, and so flushed and closed, before the awaiting side gets
        // the path; transcribe can then read the full content.
        co_return file.fileName();
    }

    static QCoro::Task<QString> transcribe(Harness *h, QString path)
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            throw std::runtime_error("spilled file missing");
        const QString text = QString::fromUtf8(file.readAll());
        // The callback gets a path alone, so the index is taken from the content: "segment 3"
        // gives 3.
        const int index = text.section(u' ', 1).toInt();
        h->transcribing.append(index);
        if (h->transcribeDelay.contains(index)) {
            auto delay = Timers::current().delay(h->transcribeDelay[index]);
            co_await delay;
        }
        if (h->gates.contains(index)) {
            auto gate = Completion::wait(h->gates[index]);
            co_await gate;
        }
        if (h->failTranscribe.contains(index))
            throw TranscribeError();
        co_return text;
    }

    static QByteArray pcm(int index) { return QStringLiteral("segment %1").arg(index).toUtf8(); }
    static std::pair<int, QString> result(int index) { return {index, QStringLiteral("segment %1").arg(index)}; }
};

class TranscriptionQueueTest : public orvane::test::TempDirTest
{
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        h.folder = dir();
    }
    bool fileExists(int index) const { return QFile::exists(h.fileOf(index)); }

    Harness h;
};

} // namespace

TEST_F(TranscriptionQueueTest, ReportsSegmentsInOrderWhenTheFirstIsSlowest)
{
    auto queue = h.makeQueue();
    syncWait(queue->drainToCompletion(), 1s); // nothing enqueued: at once

    // Segment 0 is slow in both stages while 1 has no delay, so 1 would overtake it if the queue
    // did not keep the order.
    h.spillDelay[0] = 60ms;
    h.transcribeDelay[0] = 80ms;
    queue->enqueue(0, Harness::pcm(0));
    queue->enqueue(1, Harness::pcm(1));
    ASSERT_TRUE(waitUntil([&] { return h.transcribing.size() == 1; }));
    queue->enqueue(2, Harness::pcm(2)); // while segment 0 is being transcribed
    syncWait(queue->drainToCompletion());

    EXPECT_EQ(h.results, (QList<std::pair<int, QString>>{Harness::result(0), Harness::result(1), Harness::result(2)}));
    EXPECT_EQ(h.transcribing, (QList<int>{0, 1, 2}));
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(fileExists(i)) << i;
    EXPECT_TRUE(h.events.isEmpty());
}

TEST_F(TranscriptionQueueTest, PauseLetsTheRunningSegmentReportAndDrainWaitsForResume)
{
    h.gates[0] = std::make_shared<Completion>();
    auto queue = h.makeQueue();
    queue->enqueue(0, Harness::pcm(0));
    queue->enqueue(1, Harness::pcm(1));
    ASSERT_TRUE(waitUntil([&] { return h.transcribing.size() == 1 && queue->pendingCount() == 1; }));

    // The pause hits segment 0 in mid-transcription: it may finish and report, but segment 1 must
    // not start.
    queue->pause();
    auto drained = startInBackground(queue->drainToCompletion());
    h.gates[0]->complete();
    ASSERT_TRUE(waitUntil([&] { return h.results.size() == 1; }));
    // This negative check takes the full 150 ms when it passes; a drain that ended later than that
    // would not be noticed here.
    EXPECT_FALSE(waitUntil([&] { return drained->done; }, 150ms)) << "a paused queue holds its drain";
    EXPECT_EQ(h.transcribing, QList<int>{0});

    queue->resume();
    ASSERT_TRUE(waitUntil([&] { return drained->done; }));
    EXPECT_FALSE(drained->error);
    EXPECT_EQ(h.results, (QList<std::pair<int, QString>>{Harness::result(0), Harness::result(1)}));
}

TEST_F(TranscriptionQueueTest, ClearPendingAfterPauseDeletesTheWaitingFilesAndReportsNothingForThem)
{
    h.gates[0] = std::make_shared<Completion>();
    auto queue = h.makeQueue();
    for (int i = 0; i < 3; ++i)
        queue->enqueue(i, Harness::pcm(i));
    ASSERT_TRUE(waitUntil([&] { return h.transcribing.size() == 1 && queue->pendingCount() == 2; }));
    ASSERT_TRUE(fileExists(1) && fileExists(2));

    queue->pause();
    // Segment 0 is still held at its gate, so the clear covers 1 and 2 alone and must complete
    // without waiting for the running one.
    syncWait(queue->clearPending());
    EXPECT_FALSE(fileExists(1));
    EXPECT_FALSE(fileExists(2));

    h.gates[0]->complete();
    ASSERT_TRUE(waitUntil([&] { return h.results.size() == 1; }));
    EXPECT_FALSE(waitUntil([&] { return h.results.size() > 1; }, 100ms));
    EXPECT_EQ(h.results.first(), Harness::result(0));
    EXPECT_FALSE(fileExists(0));
}

namespace {
// Save for later drops the waiting segments of a capture whose stop may be waiting for them.
class CaptureDeferTranscriptionQueue : public TranscriptionQueueTest
{
};
} // namespace

TEST_F(CaptureDeferTranscriptionQueue, DroppingTheWaitingSegmentsEndsADrainThatWaitedForThem)
{
    h.gates[0] = std::make_shared<Completion>();
    auto queue = h.makeQueue();
    queue->enqueue(0, Harness::pcm(0));
    queue->enqueue(1, Harness::pcm(1));
    ASSERT_TRUE(waitUntil([&] { return h.transcribing.size() == 1 && queue->pendingCount() == 1; }));

    // The drainer stops after segment 0 with segment 1 still waiting.
    queue->pause();
    auto drained = startInBackground(queue->drainToCompletion());
    h.gates[0]->complete();
    ASSERT_TRUE(waitUntil([&] { return h.results.size() == 1; }));
    EXPECT_FALSE(waitUntil([&] { return drained->done; }, 100ms));

    // No resume follows: with the queue still paused, emptying it has to be enough to complete the
    // drain.
    syncWait(queue->clearPending());
    ASSERT_TRUE(waitUntil([&] { return drained->done; })) << "nothing is left to wait for";
    EXPECT_FALSE(drained->error);
    EXPECT_FALSE(fileExists(1));
    EXPECT_EQ(h.results, (QList<std::pair<int, QString>>{Harness::result(0)}));
}

TEST_F(TranscriptionQueueTest, FailedSegmentsReportEmptyTextAndOnlyTheFirstFailureIsLogged)
{
    h.gates[0] = std::make_shared<Completion>();
    h.failTranscribe = {0, 2};
    h.failSpill = {1};
    auto queue = h.makeQueue();
    for (int i = 0; i < 3; ++i)
        queue->enqueue(i, Harness::pcm(i));
    // Gate 0 is still closed, so the first result to come in is the failed spill of segment 1.
    ASSERT_TRUE(waitUntil([&] { return !h.results.isEmpty(); }));
    h.gates[0]->complete();
    syncWait(queue->drainToCompletion());

    // The spill failure reports from the spill chain, ahead of segment 0 still being transcribed.
    EXPECT_EQ(h.results, (QList<std::pair<int, QString>>{{1, {}}, {0, {}}, {2, {}}}));
    // One event for three failures. It names the stage and the exception type, not the message
    // "disk full".
    EXPECT_EQ(h.events, QStringList{QStringLiteral("capture.chunk-failed|spill SpillError")});
    EXPECT_FALSE(fileExists(0));
    EXPECT_FALSE(fileExists(2));

    // The first queue has used up its single log entry, so the text for a failed transcription
    // needs a queue of its own.
    Harness second;
    second.folder = dir();
    second.failTranscribe = {5};
    auto other = second.makeQueue();
    other->enqueue(5, Harness::pcm(5));
    syncWait(other->drainToCompletion());
    EXPECT_EQ(second.events, QStringList{QStringLiteral("capture.chunk-failed|TranscribeError: no speech")});
}

TEST_F(TranscriptionQueueTest, ADroppedQueueReportsNothingMoreAndDeletesItsFiles)
{
    h.gates[0] = std::make_shared<Completion>();
    auto queue = h.makeQueue();
    queue->enqueue(0, Harness::pcm(0));
    queue->enqueue(1, Harness::pcm(1));
    ASSERT_TRUE(waitUntil([&] { return h.transcribing.size() == 1 && queue->pendingCount() == 1; }));

    // Dropping the queue removes the waiting file at once, but segment 0 is suspended at its gate
    // and its file goes after the transcription ends.
    queue.reset();
    EXPECT_FALSE(fileExists(1));
    h.gates[0]->complete();
    // Waiting here also keeps h alive until the running coroutine, which still reads it after the
    // gate, has got past that point.
    ASSERT_TRUE(waitUntil([&] { return !fileExists(0); }));
    EXPECT_TRUE(h.results.isEmpty());
}
