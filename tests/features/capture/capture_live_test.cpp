#include "capture_controller_fixture.h"

#include "core/app/app_folders.h"
#include "platform/speech/scripted_speech_engine.h"

#include <QDir>
#include <QFile>

#include <functional>
#include <mutex>

using namespace orvane;
using namespace orvane::test;
using namespace std::chrono_literals;
using namespace Qt::Literals::StringLiterals;

namespace {

/// The recogniser's side of the live transcript: keeps the WAV bytes of every segment it is asked
/// about and answers with the texts the test queued, in order (then the empty text).
class SegmentRecogniser
{
public:
    explicit SegmentRecogniser(QStringList answers)
        : m_answers(std::move(answers))
    {
    }

    std::shared_ptr<ScriptedSpeechEngine> engine()
    {
        return std::make_shared<ScriptedSpeechEngine>([this](const QString &, const SpeechRequest &request) {
            QFile wav(request.audio);
            const QByteArray bytes = wav.open(QIODevice::ReadOnly) ? wav.readAll() : QByteArray();
            const std::lock_guard lock(m_mutex);
            m_segments.append(bytes);
            const QString text = m_segments.size() <= m_answers.size() ? m_answers[m_segments.size() - 1] : QString();
            return SpeechEngine::textAnswer(text);
        });
    }

    /// The PCM of each segment heard so far (the WAV header stripped).
    QList<QByteArray> segments() const
    {
        const std::lock_guard lock(m_mutex);
        QList<QByteArray> pcm;
        for (const QByteArray &wav : m_segments)
            pcm.append(wav.mid(44));
        return pcm;
    }

private:
    const QStringList m_answers;
    mutable std::mutex m_mutex;
    QList<QByteArray> m_segments;
};

QString numberedWords(int count)
{
    QStringList words;
    for (int i = 1; i <= count; ++i)
        words.append(u"w"_s + QString::number(i));
    return words.join(u' ');
}

class LiveTranscript : public CaptureControllerTest
{
protected:
    /// A recording with both models installed and `recogniser` behind the speech model.
    void beginLive(SegmentRecogniser &recogniser)
    {
        installModels();
        bed->speechEngine = recogniser.engine();
        start();
        begin();
        ASSERT_EQ(state().stage, CaptureStage::recording);
    }

    /// Moves the reveal on by one 200 ms tick, after the queue's results have arrived.
    void tick()
    {
        settle();
        time.advance(200ms);
    }

    /// Ticks until `done` holds; the results arrive from the recogniser's worker meanwhile.
    bool tickUntil(const std::function<bool()> &done)
    {
        return waitUntil([&] {
            time.advance(200ms);
            return done();
        });
    }

    /// Segment files still in the temporary folder.
    static QStringList chunkFiles()
    {
        return QDir(privateTempDir()).entryList({u"orvane_chunk_*"_s}, QDir::Files);
    }
};

} // namespace

TEST_F(LiveTranscript, ContinuousSpeechIsCutAtTheHardLimitAndTheNextSegmentRepeatsItsLastTwoSeconds)
{
    SegmentRecogniser recogniser({u"the quick brown fox"_s, u"quick brown fox jumps"_s});
    beginLive(recogniser);

    // 28 s of speech with the target of 20 s: one hard cut, whose last 2 s are a higher tone.
    push(FakeRecorder::tone(26000));
    push(FakeRecorder::tone(2000, 8000, 880));
    ASSERT_TRUE(waitUntil([&] { return recogniser.segments().size() == 1; }));
    const QByteArray first = recogniser.segments()[0];
    EXPECT_EQ(first.size(), 28 * 32000);

    // The next segment starts with those 2 s; the first quiet frame after 20 s of buffer ends it
    // (the frame that holds the tone's last 16 ms still counts as speech).
    push(FakeRecorder::tone(18000));
    push(FakeRecorder::silence(100));
    ASSERT_TRUE(waitUntil([&] { return recogniser.segments().size() == 2; }));
    const QByteArray second = recogniser.segments()[1];
    EXPECT_EQ(second.size(), 20 * 32000 + 512 + 1024);
    EXPECT_EQ(second.left(64000), first.right(64000));

    // The repeated words at the seam are stitched away and the preview reveals the rest.
    ASSERT_TRUE(tickUntil([&] { return state().liveTranscript == u"the quick brown fox jumps"_s; }));
    EXPECT_EQ(state().liveTranscript, u"the quick brown fox jumps"_s);
    ASSERT_TRUE(waitUntil([] { return chunkFiles().isEmpty(); })) << "transcribed segments are deleted";
}

TEST_F(LiveTranscript, ABacklogIsRevealedFasterWhileManyWordsWait)
{
    SegmentRecogniser recogniser({numberedWords(100)});
    beginLive(recogniser);
    QList<int> revealed;
    const Subscription following = container->listen(captureControllerProvider, [&](const CaptureState &now) {
        const int words = now.liveTranscript.isEmpty() ? 0 : int(now.liveTranscript.split(u' ').size());
        // Other changes (the clock under load) may publish before the first words show.
        if (revealed.isEmpty() ? words > 0 : revealed.back() != words)
            revealed.append(words);
    });

    push(FakeRecorder::tone(20000));
    push(FakeRecorder::silence(100));
    ASSERT_TRUE(tickUntil([&] { return !revealed.isEmpty(); }));
    for (int i = 0; i < 200 && revealed.back() < 100; ++i)
        tick();

    QList<int> steps;
    for (qsizetype i = 0; i < revealed.size(); ++i)
        steps.append(revealed[i] - (i == 0 ? 0 : revealed[i - 1]));
    QList<int> expected;
    expected.append(QList<int>(4, 3));  // more than 90 wait
    expected.append(QList<int>(19, 2)); // 51 to 90 wait
    expected.append(QList<int>(50, 1)); // 50 or fewer wait
    EXPECT_EQ(steps, expected);
    EXPECT_EQ(state().liveTranscript, numberedWords(100));
}

TEST_F(LiveTranscript, WhilePausedChunksReachNeitherTheTeeNorTheSegmentsNorTheLevels)
{
    SegmentRecogniser recogniser({u"hello"_s});
    beginLive(recogniser);
    settings().setKeepSourceAudio(true);
    begin();
    ASSERT_EQ(state().stage, CaptureStage::recording);
    const QString tee = pendingSourcePath(*state().activeNoteId);

    syncWait(controller().pause());
    const qint64 levels = controller().levels().count();
    push(FakeRecorder::tone(30000));
    settle();
    EXPECT_EQ(QFileInfo(tee).size(), 0);
    EXPECT_EQ(controller().levels().count(), levels);
    EXPECT_TRUE(recogniser.segments().isEmpty());

    syncWait(controller().resume());
    push(FakeRecorder::tone(28000));
    EXPECT_EQ(QFileInfo(tee).size(), 28 * 32000);
    ASSERT_TRUE(waitUntil([&] { return recogniser.segments().size() == 1; }));
    EXPECT_EQ(recogniser.segments()[0].size(), 28 * 32000) << "the paused audio is not in the segment";
}

TEST_F(LiveTranscript, AFailedModelLoadLeavesEverySegmentEmptyWithoutTouchingTheSpeechModel)
{
    SegmentRecogniser recogniser({u"never heard"_s});
    bed->failEngineCreations = 1;
    beginLive(recogniser);

    push(FakeRecorder::tone(28000));
    ASSERT_TRUE(waitUntil([&] { return bed->enginesCreated == 1; }));
    // Let the segment be spilled, given its empty text and deleted.
    waitUntil([] { return false; }, 300ms);
    EXPECT_TRUE(chunkFiles().isEmpty());
    for (int i = 0; i < 10; ++i)
        tick();
    EXPECT_TRUE(recogniser.segments().isEmpty());
    EXPECT_EQ(state().liveTranscript, QString());
    EXPECT_EQ(state().stage, CaptureStage::recording) << "the recording goes on without live text";
}
