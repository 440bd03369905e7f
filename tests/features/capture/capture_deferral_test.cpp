/*
 * Exercises the two ways of leaving a capture early: deferring, which keeps the note and its audio
 * for later, and discarding, which removes both. Each capture test records fake tone and then
 * calls deferProcessing() or discard() at a chosen stage. To reach a stage in the middle of
 * stop(), a test starts stop() as a background task and withholds the answer of the encoder or the
 * speech model. It acts while stop() is stuck, then releases the answer and checks that the late
 * continuation leaves the right note, files and state. The title test needs no recording and only
 * sets the clock.
 */
#include "capture_controller_fixture.h"

#include "core/data/notes/note_repository.h"
#include "platform/time/fake_time.h"

#include "support/started_task.h"

#include <QDateTime>

#include <future>

using namespace orvane;
using namespace orvane::test;
using namespace std::chrono_literals;
using namespace Qt::Literals::StringLiterals;

namespace {

const QString kDeferredBody = u"Saved to process later. Click \u201cGenerate from audio\u201d to create the note when "
                              u"you\u2019re ready."_s;

// Records for the tests and holds the encoder's answer. A test that holds it must call release()
// before waiting for stop() to end, because stop() cannot finish without that answer.
class CaptureDeferralTest : public CaptureControllerTest
{
protected:
    /// Records `ms` of tone and returns the note the recording writes.
    QString record(int ms)
    {
        begin();
        // EXPECT rather than ASSERT, because a gtest ASSERT can only be used in a function that
        // returns void. If there is no active note the result is an empty string.
        EXPECT_EQ(state().stage, CaptureStage::recording);
        push(FakeRecorder::tone(ms));
        return state().activeNoteId.value_or(QString());
    }

    /// Makes the host's encoder hold its answer until release() (it writes the file first).
    void holdEncoder()
    {
        encoder = [this](const QVariantMap &arguments, MethodReply reply) {
            heldPath = arguments.value(u"outPath"_s).toString();
            // The file exists before the answer is given, so a test can act while the audio is
            // already on disk but the controller has not yet been told of it.
            QFile file(heldPath);
            if (file.open(QIODevice::WriteOnly))
                file.write("aac");
            held = std::move(reply);
        };
    }
    /// The held encoder answers with its file.
    void release() { std::exchange(held, nullptr)(MethodResult::success(heldPath)); }

    /// The note is the saved-for-later one: deferred title and body, pending, no transcript.
    void expectDeferred(const QString &noteId)
    {
        const std::optional<Note> note = storedNote(noteId);
        // An ASSERT that fails here leaves only this helper, not the test that called it, so a
        // test that goes on to read the note has to check it again.
        ASSERT_TRUE(note);
        EXPECT_TRUE(note->title.startsWith(u"Voice note \u00b7 "_s)) << note->title.toStdString();
        ASSERT_EQ(note->blocks.size(), 1);
        EXPECT_EQ(note->blocks[0].text, kDeferredBody);
        EXPECT_TRUE(note->pending);
        EXPECT_EQ(note->rawTranscript, std::nullopt) << "nothing is transcribed";
        EXPECT_EQ(state().stage, CaptureStage::done);
        EXPECT_EQ(state().savedNoteId, noteId);
    }

    // Filled when the encoder is asked and emptied by release(), so a non-empty value tells a test
    // that stop() has reached the encoder and is waiting there.
    MethodReply held;
    // Stays set after release(), so that the tests can still look for the file afterwards.
    QString heldPath;
};

// gtest takes the suite name from the fixture class, so the empty subclasses give deferring and
// discarding their own suites over the same helpers.
class CaptureDefer : public CaptureDeferralTest
{
};
class CaptureDiscard : public CaptureDeferralTest
{
};

} // namespace

TEST(CaptureDeferTitle, NamesTheLocalDateAndTimeOnTheTwelveHourClock)
{
    struct Case {
        QDateTime local;
        int offsetSeconds;
        QString title;
    };
    const auto at = [](int month, int day, int hour, int minute) {
        // The value is marked as UTC only so that its digits convert to an epoch time unchanged,
        // whatever time zone the test machine is in.
        return QDateTime(QDate(2026, month, day), QTime(hour, minute), Qt::UTC);
    };
    // The rows cover the edges of the twelve-hour clock: hour 0 is shown as 12 AM, hour 12 as 12
    // PM and hour 14 as 2 PM. Minutes keep their leading zero while hours and days have none.
    const QList<Case> cases{
        {at(5, 14, 0, 7), 0, u"Voice note \u00b7 May 14, 12:07 AM"_s},
        {at(5, 14, 12, 0), 0, u"Voice note \u00b7 May 14, 12:00 PM"_s},
        {at(12, 31, 9, 5), 3600, u"Voice note \u00b7 Dec 31, 9:05 AM"_s},
        {at(3, 3, 14, 5), -5 * 3600, u"Voice note \u00b7 Mar 3, 2:05 PM"_s},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.title.toStdString());
        // The clock runs in UTC; the zone's offset turns it into the local time of the row.
        const qint64 utcMicros = (row.local.toMSecsSinceEpoch() - qint64(row.offsetSeconds) * 1000) * 1000;
        // In the third row 9:05 local at +3600 s sets the clock to 8:05 UTC; in the last, 14:05 at
        // -5 hours sets it to 19:05 UTC. A title built from UTC would fail both.
        ScopedFakeTime time(utcMicros, row.offsetSeconds);
        EXPECT_EQ(CaptureController::_deferredTitle(), row.title);
    }
}

TEST_F(CaptureDefer, WhileRecordingTheRecordingIsKeptOnADatedPendingNote)
{
    installModels();
    start();
    const QString noteId = record(1500);

    syncWait(controller().deferProcessing());
    expectDeferred(noteId);
    EXPECT_TRUE(state().savingForLater);
    const std::optional<Note> note = storedNote(noteId);
    ASSERT_TRUE(note && note->audioPath);
    EXPECT_TRUE(note->audioPath->endsWith(u".m4a"_s));
    EXPECT_TRUE(QFile::exists(*note->audioPath));
    EXPECT_EQ(note->audioDurationMs, 1500);
    // The raw PCM must be gone by now, since the encoded .m4a holds the recording.
    EXPECT_FALSE(QFile::exists(pendingSourcePath(noteId)));
    EXPECT_EQ(bed->runtime->conversations().size(), 0) << "nothing is shaped";
    EXPECT_EQ(container->read(modelServiceProvider)->useCount(), 0);

    syncWait(controller().deferProcessing());
    EXPECT_EQ(storedNote(noteId)->title, note->title) << "a finished capture is not deferred again";
}

TEST_F(CaptureDefer, DuringEncodingTheNoteIsStoredWithItsAudioOnceTheEncodingEnds)
{
    installModels();
    holdEncoder();
    start();
    const QString noteId = record(1500);

    // Started without waiting for it: the encoder does not answer until release(), so a syncWait
    // here would never return.
    StartedTask<void> stopping(controller().stop());
    ASSERT_TRUE(waitUntil([&] { return bool(held); }));
    ASSERT_EQ(state().stage, CaptureStage::encoding);
    // During encoding this call returns with the stage unchanged and only marks the capture as
    // saved for later. The stop() already running stores the deferred note once the encoder
    // answers.
    syncWait(controller().deferProcessing());
    EXPECT_TRUE(state().savingForLater);
    EXPECT_EQ(state().stage, CaptureStage::encoding) << "the encoding goes on";

    release();
    ASSERT_TRUE(stopping.waitDone());
    expectDeferred(noteId);
    const std::optional<Note> note = storedNote(noteId);
    EXPECT_EQ(note->audioPath, heldPath);
    EXPECT_TRUE(QFile::exists(heldPath));
    EXPECT_EQ(bed->speechEngine->served().size(), 0) << "the tail is not transcribed";
    EXPECT_EQ(bed->runtime->conversations().size(), 0);
}

TEST_F(CaptureDefer, DuringTranscriptionTheWorkStopsAndTheNoteKeepsItsAudioWithoutTheTranscript)
{
    installModels();
    // The speech model holds the last segment until the test lets it answer.
    auto answer = std::make_shared<std::promise<void>>();
    // The engine's callback has to be copyable, which a shared_future is and a plain future is
    // not. The flag beside it is atomic because the callback sets it while the test thread polls
    // it.
    std::shared_future<void> answered = answer->get_future().share();
    auto asked = std::make_shared<std::atomic<bool>>(false);
    bed->speechEngine = std::make_shared<ScriptedSpeechEngine>([answered, asked](const QString &, const SpeechRequest &) {
        asked->store(true);
        answered.wait();
        // Distinct text that must not turn up in the note: it arrives only after the deferral, and
        // the checks at the end would show it if it were stored.
        return SpeechEngine::textAnswer(u"words that are never stored"_s);
    });
    start();
    const QString noteId = record(2000);

    StartedTask<void> stopping(controller().stop());
    ASSERT_TRUE(waitUntil([&] { return asked->load(); }));
    ASSERT_EQ(state().stage, CaptureStage::transcribing);
    // Unlike during encoding, the deferral completes here by itself: the note is final while the
    // speech model is still blocked.
    syncWait(controller().deferProcessing());
    expectDeferred(noteId);
    const std::optional<Note> note = storedNote(noteId);
    ASSERT_TRUE(note && note->audioPath);
    EXPECT_TRUE(QFile::exists(*note->audioPath));

    // The old stop ends at its next check without writing anything more.
    const Note deferred = *note;
    answer->set_value();
    ASSERT_TRUE(stopping.waitDone());
    // Lets work that is still queued run first, so that a late write to the note would be seen by
    // the checks below.
    settle();
    ASSERT_EQ(storedNote(noteId)->blocks.size(), 1);
    EXPECT_EQ(storedNote(noteId)->blocks[0].text, kDeferredBody);
    EXPECT_EQ(storedNote(noteId)->title, deferred.title);
    EXPECT_EQ(storedNote(noteId)->rawTranscript, std::nullopt);
    EXPECT_EQ(state().stage, CaptureStage::done);
    EXPECT_EQ(bed->runtime->conversations().size(), 0);
}

TEST_F(CaptureDiscard, DuringEncodingTheNoteAndTheAudioMadeForItGo)
{
    holdEncoder();
    start();
    const QString noteId = record(1500);
    StartedTask<void> stopping(controller().stop());
    ASSERT_TRUE(waitUntil([&] { return bool(held); }));

    syncWait(controller().discard());
    EXPECT_EQ(state(), CaptureState()) << "the idle state";
    EXPECT_FALSE(storedNote(noteId));
    // The encoder wrote its file before the discard, so the late answer hands over audio for a
    // note that no longer exists. The file checks wait until stop() has ended.
    release();
    ASSERT_TRUE(stopping.waitDone());
    EXPECT_FALSE(QFile::exists(heldPath)) << "the kept audio is deleted";
    EXPECT_TRUE(audioFiles().isEmpty());
    EXPECT_FALSE(QFile::exists(pendingSourcePath(noteId)));
    EXPECT_EQ(state(), CaptureState()) << "the late stop writes nothing";
}

TEST_F(CaptureDiscard, WhileRecordingTheNoteGoesAndOnlyAudioInsideTheAudioFoldersIsDeleted)
{
    struct Case {
        const char *name;
        QString audio;
        bool deleted;
    };
    // Opening a QFile for writing does not create missing folders.
    QDir().mkpath(audioDir());
    const QList<Case> cases{
        {"inside the audio folder", audioDir() + u"/1760000000000001.m4a"_s, true},
        {"outside the audio folders", dir() + u"/elsewhere.m4a"_s, false},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.name);
        QFile file(row.audio);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("aac");
        file.close();
        // Each row gets its own recorder, so the recording() check below concerns this row's
        // capture alone.
        recorder = std::make_shared<FakeRecorder>();
        recorder->setInputDevices({usbMic()});
        recorders.clear();
        start();
        const QString noteId = record(500);
        // Points the note at the row's file while the recording is still running, so that
        // discard() finds a stored path which this capture did not produce.
        NoteUpdate pointing;
        pointing.audioPath = row.audio;
        syncWait(repo().updateNote(noteId, std::move(pointing)));

        syncWait(controller().discard());
        EXPECT_EQ(state(), CaptureState());
        EXPECT_FALSE(recorder->recording());
        EXPECT_FALSE(storedNote(noteId));
        EXPECT_FALSE(QFile::exists(pendingSourcePath(noteId))) << "the tee is deleted";
        EXPECT_EQ(QFile::exists(row.audio), !row.deleted);
        // Drops the container and the controller state in it, so that the next row starts a fresh
        // capture.
        container.reset();
    }
}
