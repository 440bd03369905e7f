/*
 * Runs audio and video imports through the capture controller and checks what they leave behind.
 * The plain tests call the controller's helpers and the cloud limit checks directly, with bytes,
 * paths and numbers built by hand. The fixture tests make a source file, script the speech and LLM
 * answers the import will use, run it, then compare the published stages, the note in the
 * repository and the files on disk. Scripted answers have to be in place before the import that
 * consumes them.
 */
#include "capture_controller_fixture.h"

#include "core/app/cloud_consent.h"
#include "core/data/notes/note_repository.h"
#include "core/media/wav.h"
#include "features/capture/cloud_import_limits.h"

#include "support/media_tools.h"
#include "support/started_task.h"

#include <QBuffer>
#include <QtEndian>

using namespace orvane;
using namespace orvane::test;
using namespace std::chrono_literals;
using namespace Qt::Literals::StringLiterals;

namespace {

// One RIFF chunk: tag, little-endian size, payload and the pad byte of an odd payload.
QByteArray chunk(const char *tag, const QByteArray &payload)
{
    QByteArray bytes(tag, 4);
    char size[4];
    // The size field holds the payload length without the pad byte: "abc" is written with size 3,
    // yet the chunk takes 4 + 4 + 3 + 1 = 12 bytes.
    qToLittleEndian<quint32>(quint32(payload.size()), size);
    bytes.append(size, 4).append(payload);
    if (payload.size() % 2 == 1)
        bytes.append('\0');
    return bytes;
}

// A RIFF WAVE file of `chunks`.
QByteArray riff(const QList<QByteArray> &chunks)
{
    // WAVE is part of the body, so the RIFF size counts it with the chunks but leaves out the
    // eight bytes of the RIFF tag and the size itself. The first chunk starts at byte 12.
    QByteArray body("WAVE");
    for (const QByteArray &piece : chunks)
        body.append(piece);
    QByteArray bytes("RIFF");
    char size[4];
    qToLittleEndian<quint32>(quint32(body.size()), size);
    return bytes.append(size, 4).append(body);
}

// Taken by value because QBuffer needs a non-const array to point at; the copy outlives the buffer
// that reads it.
qint64 dataOffsetOf(QByteArray bytes)
{
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    return CaptureController::_wavDataOffset(buffer);
}

} // namespace

TEST(AudioImportFiles, TheSamplesAreFoundWhereverTheDataChunkLies)
{
    // Cuts the fmt chunk out of a canonical header: the chunks begin at byte 12, and 24 bytes are
    // its 8-byte chunk header plus 16 bytes of format fields.
    const QByteArray fmt = wavHeader(0).mid(12, 24);
    const QByteArray samples(100, '\x11');
    struct Case {
        const char *name;
        QByteArray file;
        qint64 offset;
    };
    // Each sum is the RIFF header, the fmt chunk, the extra chunk and the 8-byte header of the
    // data chunk, so the long LIST gives 12 + 24 + 108 + 8 = 152. In the third case a plain search
    // for "data" would hit byte 48 and give 56 instead of 70. Without the pad byte the junk case
    // would give 55 instead of 56. When no data chunk is found, the fallback is 44, the canonical
    // header's length.
    const QList<Case> cases{
        {"canonical header", pcm16ToWav(samples), 44},
        {"a long LIST chunk first puts the samples past byte 64",
         riff({fmt, chunk("LIST", QByteArray(100, 'x')), chunk("data", samples)}), 12 + 24 + 108 + 8},
        {"the text \"data\" inside another chunk is not the samples",
         riff({fmt, chunk("LIST", QByteArray("INFOdata0123456789")), chunk("data", samples)}), 12 + 24 + 26 + 8},
        {"an odd chunk is padded", riff({fmt, chunk("junk", "abc"), chunk("data", samples)}), 12 + 24 + 12 + 8},
        {"no data chunk", riff({fmt}), 44},
        {"a file shorter than a header", QByteArray("RIFF"), 44},
    };
    for (const Case &c : cases)
        EXPECT_EQ(dataOffsetOf(c.file), c.offset) << c.name;
}

TEST(AudioImportFiles, TheKeptCopyTakesTheSourcesExtensionOnlyWhenItIsOne)
{
    // A four-letter extension passes with its case kept, while a six-letter one is replaced by
    // .m4a. A dot in a folder name does not count, whether the path uses slashes or backslashes.
    const QList<std::pair<QString, QString>> cases{
        {u"/music/talk.aiff"_s, u".aiff"_s},   {u"/music/Talk.MP3"_s, u".MP3"_s},
        {u"/music/talk"_s, u".m4a"_s},         {u"/music/talk.abcdef"_s, u".m4a"_s},
        {u"/a.b/file"_s, u".m4a"_s},           {u"C:\\a.b\\file"_s, u".m4a"_s},
        {u"/music/talk.opus"_s, u".opus"_s},
    };
    for (const auto &[path, extension] : cases)
        EXPECT_EQ(CaptureController::_importCopyExtension(path), extension) << path.toStdString();
}

TEST(AudioImportFiles, TheCloudLimitsIncludeTheirOwnValue)
{
    // 6 × 3600 × 1000 = 21600000 ms and 128 × 1024 × 1024 = 134217728 bytes are the last values
    // let through; one more of either is refused.
    EXPECT_FALSE(cloudImportTooLong(21600000));
    EXPECT_TRUE(cloudImportTooLong(21600001));
    EXPECT_FALSE(cloudImportTooLong(0)) << "an unknown length passes";
    EXPECT_FALSE(cloudImportTooLarge(134217728));
    EXPECT_TRUE(cloudImportTooLarge(134217729));
}

namespace {

const QString kStructured = u"# Talk notes\n\n- The first half\n- The second half"_s;

// Fixture for whole imports. Each test calls start() or startWithCloud() itself, after setting up
// whatever has to be in place before the controller runs.
class AudioImport : public CaptureControllerTest
{
protected:
    void SetUp() override
    {
        CaptureControllerTest::SetUp();
        media = path(u"media"_s);
        QDir().mkpath(media);
    }

    /// A WAV of `loud` seconds of tone followed by `quiet` seconds of silence (sox).
    QString makeWav(const QString &name, double loud, double quiet = 0)
    {
        const QString file = media + u'/' + name;
        // With no input (-n), sox generates a 440 Hz sine at 16 kHz, mono, 16 bits and half
        // volume; pad adds nothing in front and `quiet` seconds of silence at the end.
        const QString error = runTool(u"sox"_s, {u"-n"_s, u"-r"_s, u"16000"_s, u"-c"_s, u"1"_s, u"-b"_s, u"16"_s, file,
                                                 u"synth"_s, QString::number(loud), u"sine"_s, u"440"_s, u"vol"_s,
                                                 u"0.5"_s, u"pad"_s, u"0"_s, QString::number(quiet)});
        // EXPECT rather than ASSERT, because ASSERT returns without a value and does not compile
        // in a function that returns a string.
        EXPECT_TRUE(error.isEmpty()) << error.toStdString();
        return file;
    }

    /// A file of `size` zero bytes that takes no room on disk.
    QString makeSparse(const QString &name, qint64 size)
    {
        const QString file = media + u'/' + name;
        QFile out(file);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly) && out.resize(size));
        return file;
    }

    /// The import's temporary files with `prefix` left in the private temporary folder.
    static QStringList tempFiles(const QString &prefix)
    {
        return QDir(privateTempDir()).entryList({prefix + u'*'}, QDir::Files);
    }

    /// Runs the import and returns every stage it passed through, each once in a row.
    QList<CaptureStage> importAndFollow(QString file, std::optional<QString> noteId = std::nullopt,
                                        bool forceLocal = false, bool isVideo = false)
    {
        QList<CaptureStage> stages;
        // A stage may be published several times in a row, so a state is recorded only when its
        // stage differs from the last one recorded. A stage that came back later would be listed
        // again.
        const Subscription following = container->listen(captureControllerProvider, [&](const CaptureState &now) {
            if (stages.isEmpty() || stages.back() != now.stage)
                stages.append(now.stage);
        });
        syncWait(
            controller().importAudio(std::move(file), std::move(noteId), inbox, std::nullopt, forceLocal, isVideo));
        return stages;
    }

    /// Signed in with consent and cloud processing on.
    void startWithCloud()
    {
        // Consent goes into the stored preferences before start(), the cloud switch through the
        // settings afterwards. The sign-in is a plain provider override with no service set up
        // behind it, so tests using this cover what happens up to the upload.
        preferences->setBool(QString::fromUtf16(CloudConsentKeys::consented), true);
        start({accountSignedInProvider.overrideWithValue(true)});
        settings().setCloudProcessingEnabled(true);
    }

    /// The note made by the last import.
    QString importedNoteId()
    {
        const QStringList ids = liveNoteIds();
        return ids.isEmpty() ? QString() : ids.back();
    }

    ScriptedLlmRuntime &llm() { return *bed->runtime; }

    QString media;
};

} // namespace

TEST_F(AudioImport, AWavIsTranscribedSegmentBySegmentIntoOneStitchedNoteWithItsKeptCopy)
{
    installModels();
    answerSegments({u"the first half of the talk"_s, u"and the second half"_s});
    llm().queueTexts({kStructured});
    start();
    settings().setGenerateSummaries(false);
    // 22 s of tone and 6 s of silence make the 28000 ms expected below, and the change from sound
    // to silence is where the audio is cut into two segments.
    const QString source = makeWav(u"talk.wav"_s, 22, 6);

    const QList<CaptureStage> stages = importAndFollow(source);

    // There is no extracting stage because the source is already audio, and no uploading stage
    // because the cloud is off.
    EXPECT_EQ(stages, (QList<CaptureStage>{CaptureStage::preparing, CaptureStage::decoding, CaptureStage::transcribing,
                                           CaptureStage::structuring, CaptureStage::saving, CaptureStage::done}));
    EXPECT_EQ(bed->speechEngine->served().size(), 2) << "22 s of sound cut at the pause, then the 6 s of quiet";
    const std::optional<Note> note = storedNote(*state().savedNoteId);
    ASSERT_TRUE(note);
    EXPECT_EQ(note->rawTranscript, u"the first half of the talk and the second half"_s);
    EXPECT_EQ(note->title, u"Talk notes"_s);
    EXPECT_FALSE(note->pending);
    EXPECT_EQ(note->notebookId, inbox);
    ASSERT_TRUE(note->audioPath);
    EXPECT_TRUE(note->audioPath->startsWith(audioDir())) << note->audioPath->toStdString();
    EXPECT_TRUE(note->audioPath->endsWith(u".wav"_s));
    EXPECT_EQ(readFile(*note->audioPath), readFile(source)) << "the kept copy is the source itself";
    ASSERT_TRUE(note->audioDurationMs);
    EXPECT_NEAR(double(*note->audioDurationMs), 28000.0, 40.0) << "the length of the audio fed";
    EXPECT_TRUE(tempFiles(u"orvane_import_"_s).isEmpty());
    EXPECT_TRUE(tempFiles(u"orvane_chunk_"_s).isEmpty());
}

// With neither models nor the cloud there is no way to transcribe, and after the refusal neither a
// placeholder note nor a kept copy remains.
TEST_F(AudioImport, WithoutModelsAndWithoutTheCloudNothingIsMade)
{
    start();
    const QStringList before = liveNoteIds();
    importAndFollow(makeWav(u"talk.wav"_s, 2));
    EXPECT_EQ(state().stage, CaptureStage::error);
    EXPECT_EQ(state().error, u"Download the local AI models in the Settings menu."_s);
    EXPECT_EQ(liveNoteIds(), before);
    EXPECT_TRUE(audioFiles().isEmpty());
}

// The extension and the flag decide together whether sound is extracted: .mov counts as video by
// itself, .mp4 only with isVideo set. Extraction shows as the extracting stage, one encode call on
// the host and a kept .m4a; otherwise the .mp4 itself is kept.
TEST_F(AudioImport, AVideoHasItsSoundExtractedWhileAnMp4IsAudioUnlessFlagged)
{
    installModels();
    // The speech engine is made once, with the model's first load.
    answerSegments({u"words of the clip"_s, u"words of the clip"_s, u"words of the clip"_s});
    start();
    settings().setGenerateSummaries(false);
    struct Case {
        QString file;
        bool isVideo;
        bool extracted;
        QString keptExtension;
    };
    const QList<Case> cases{
        {u"clip.mov"_s, false, true, u".m4a"_s},
        {u"clip.mp4"_s, false, false, u".mp4"_s},
        {u"clip.mp4"_s, true, true, u".m4a"_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file.toStdString() + (c.isVideo ? " flagged" : ""));
        const QString source = media + u'/' + c.file;
        if (!QFile::exists(source)) {
            const QString error = makeVideo(source, 2);
            ASSERT_TRUE(error.isEmpty()) << error.toStdString();
        }
        llm().queueTexts({kStructured});
        // The host's call log covers the earlier cases too, so only the difference belongs to this
        // import.
        const qsizetype encodesBefore = hostCalls(u"app.orvane/audio_encoder"_s, u"encode"_s).size();

        const QList<CaptureStage> stages = importAndFollow(source, std::nullopt, false, c.isVideo);

        ASSERT_EQ(state().stage, CaptureStage::done) << state().error.value_or(QString()).toStdString();
        EXPECT_EQ(stages.contains(CaptureStage::extracting), c.extracted);
        EXPECT_EQ(hostCalls(u"app.orvane/audio_encoder"_s, u"encode"_s).size() - encodesBefore, c.extracted ? 1 : 0);
        const std::optional<Note> note = storedNote(*state().savedNoteId);
        ASSERT_TRUE(note && note->audioPath);
        EXPECT_TRUE(note->audioPath->endsWith(c.keptExtension)) << note->audioPath->toStdString();
        EXPECT_EQ(note->rawTranscript, u"words of the clip"_s);
        EXPECT_TRUE(tempFiles(u"orvane_extract_"_s).isEmpty()) << "the extracted files go with the capture";
    }
}

TEST_F(AudioImport, AVideoWithoutSoundEndsWithItsOwnMessageAndLeavesNoNote)
{
    installModels();
    start();
    const QString source = media + u"/silent.mkv"_s;
    const QString error = makeVideo(source, 1, false);
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    const QStringList before = liveNoteIds();

    importAndFollow(source);

    EXPECT_EQ(state().stage, CaptureStage::error);
    EXPECT_EQ(state().errorTitle, u"No audio in this video"_s);
    EXPECT_EQ(state().error, u"This video has no sound to transcribe. Pick one with an audio track, or import an "
                             u"audio file instead."_s);
    // Polled rather than checked once, so the test does not depend on the placeholder being gone
    // at the very moment the import returns.
    EXPECT_TRUE(waitUntil([&] { return liveNoteIds() == before; }));
}

// Interrupts an import halfway and checks that everything made so far is undone. The order
// matters: hold the model load, start the import, wait for decoding, discard, release the load,
// then wait for the import to unwind.
TEST_F(AudioImport, ADiscardWhileDecodingLeavesNoDecodedWavNoKeptCopyAndNoPlaceholder)
{
    installModels();
    start();
    // The models load while the file is decoded; holding their load keeps the import there.
    bed->configureGate = std::make_shared<Completion>();
    const QStringList before = liveNoteIds();
    StartedTask<void> importing(controller().importAudio(makeWav(u"talk.wav"_s, 3), std::nullopt, inbox));
    // Both conditions are needed: if no decoded file had been on disk, its absence after the
    // discard would prove nothing.
    ASSERT_TRUE(waitUntil([&] {
        return state().stage == CaptureStage::decoding && !tempFiles(u"orvane_import_"_s).isEmpty();
    }));

    const QString placeholder = *state().activeNoteId;
    const std::optional<Note> note = storedNote(placeholder);
    ASSERT_TRUE(note);
    EXPECT_EQ(note->title, u"Processing\u2026"_s);
    ASSERT_EQ(note->blocks.size(), 1);
    EXPECT_EQ(note->blocks[0].text, u"Transcribing on-device\u2026"_s);
    EXPECT_TRUE(note->pending);
    ASSERT_EQ(audioFiles().size(), 1) << "the kept copy is on the note before decoding ends";

    syncWait(controller().discard());
    // The discard has returned with the gate still closed. Opening it lets the held import run to
    // its end, and exchange() empties the fixture's pointer so that no later load waits on it.
    if (auto gate = std::exchange(bed->configureGate, nullptr))
        gate->complete();
    ASSERT_TRUE(importing.waitDone(10s));

    EXPECT_EQ(liveNoteIds(), before);
    EXPECT_TRUE(audioFiles().isEmpty());
    EXPECT_TRUE(tempFiles(u"orvane_import_"_s).isEmpty());
    EXPECT_TRUE(bed->speechEngine->served().isEmpty());
}

// Imports the same source into two existing notes. The finished one keeps its title and gains one
// version in its history; the pending one takes its title from the heading of the structured text
// and gains no version. Each import uses up one queued LLM text, so a second is queued before the
// second import.
TEST_F(AudioImport, AFinishedNoteKeepsItsTitleAndAVersionWhileAPendingOneIsTitledAnew)
{
    installModels();
    answerSegments({u"heard again"_s, u"heard for the first time"_s});
    start();
    settings().setGenerateSummaries(false);
    const QString source = makeWav(u"talk.wav"_s, 2);

    const QString finished = create(u"Standup"_s, {u"old text"_s}, inbox);
    llm().queueTexts({kStructured});
    importAndFollow(source, finished);
    ASSERT_EQ(state().stage, CaptureStage::done) << state().error.value_or(QString()).toStdString();
    std::optional<Note> note = storedNote(finished);
    ASSERT_TRUE(note);
    EXPECT_EQ(note->title, u"Standup"_s);
    EXPECT_EQ(note->rawTranscript, u"heard again"_s);
    EXPECT_EQ(syncWait(repo().getNoteVersions(finished)).size(), 1);
    EXPECT_FALSE(note->audioPath) << "an existing note keeps its audio as it was";
    EXPECT_TRUE(audioFiles().isEmpty());

    NewNote waiting;
    waiting.notebookId = inbox;
    waiting.title = u"Voice note"_s;
    waiting.pending = true;
    const QString pending = syncWait(repo().createNote(waiting));
    llm().queueTexts({kStructured});
    importAndFollow(source, pending);
    ASSERT_EQ(state().stage, CaptureStage::done) << state().error.value_or(QString()).toStdString();
    note = storedNote(pending);
    ASSERT_TRUE(note);
    EXPECT_EQ(note->title, u"Talk notes"_s);
    EXPECT_FALSE(note->pending);
    EXPECT_TRUE(syncWait(repo().getNoteVersions(pending)).isEmpty());
}

// The audio is already attached to a note, so the limits are tested against the stored length and
// the size of the file on disk. The uploading stage is published even for a refused file, and the
// two cases within the limits end in error as well. Only the two flags tell a limit from another
// failure.
TEST_F(AudioImport, TheCloudLimitsAreCheckedBeforeTheUploadAndIncludeTheirOwnValue)
{
    startWithCloud();
    struct Case {
        const char *name;
        std::optional<qint64> durationMs;
        qint64 bytes;
        bool tooLong;
        bool tooLarge;
    };
    const QList<Case> cases{
        {"six hours and 128 MiB exactly", 21600000, 134217728, false, false},
        {"one millisecond more", 21600001, 1000, true, false},
        {"one byte more", 21600000, 134217729, false, true},
        {"a length nothing can tell", std::nullopt, 1000, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        NewNote stored;
        stored.notebookId = inbox;
        stored.title = u"Voice note"_s;
        stored.pending = true;
        const QString noteId = syncWait(repo().createNote(stored));
        NoteUpdate audio;
        audio.audioPath = makeSparse(u"audio-%1.m4a"_s.arg(noteId), c.bytes);
        audio.audioDurationMs = c.durationMs;
        syncWait(repo().updateNote(noteId, audio));

        // An empty path with a note id means that the note's own audio is processed.
        const QList<CaptureStage> stages = importAndFollow(QString(), noteId);

        EXPECT_TRUE(stages.contains(CaptureStage::uploading));
        EXPECT_EQ(state().stage, CaptureStage::error);
        EXPECT_EQ(state().importTooLong, c.tooLong);
        EXPECT_EQ(state().importTooLarge, c.tooLarge);
        if (c.tooLong) {
            EXPECT_EQ(state().error, u"This recording is longer than the 6-hour cloud limit."_s);
        }
        if (c.tooLarge) {
            EXPECT_EQ(state().error, u"This audio is over the 128 MB limit for cloud processing."_s);
        }
        EXPECT_FALSE(state().activeNoteId);
    }
}

// A file one byte over the limit is refused by the cloud but not lost: the pending note and its
// kept copy stay, and retryImportOnDevice() finishes that same note with the local models.
TEST_F(AudioImport, AFileTooLargeForTheCloudStaysAsAPendingPlaceholderThatTheDeviceCanProcess)
{
    installModels();
    startWithCloud();
    settings().setGenerateSummaries(false);
    const QString source = makeSparse(u"long.m4a"_s, 134217729);

    importAndFollow(source);

    ASSERT_TRUE(state().importTooLarge) << state().error.value_or(QString()).toStdString();
    EXPECT_FALSE(state().activeNoteId);
    const QString noteId = importedNoteId();
    std::optional<Note> note = storedNote(noteId);
    ASSERT_TRUE(note);
    EXPECT_EQ(note->title, u"Processing\u2026"_s);
    ASSERT_EQ(note->blocks.size(), 1);
    EXPECT_EQ(note->blocks[0].text, u"Transcribing in the cloud\u2026"_s);
    EXPECT_TRUE(note->pending);
    ASSERT_TRUE(note->audioPath);
    EXPECT_EQ(QFileInfo(*note->audioPath).size(), 134217729) << "the kept copy stays for the retry";

    // The retry reads what the note keeps: a short recording stands in for the long one here.
    ASSERT_TRUE(writeFile(*note->audioPath, readFile(makeWav(u"short.wav"_s, 2))));
    // Set just before the retry, which is the first step of this test that transcribes on the
    // device.
    answerSegments({u"processed here after all"_s});
    llm().queueTexts({kStructured});
    syncWait(controller().retryImportOnDevice());

    ASSERT_EQ(state().stage, CaptureStage::done) << state().error.value_or(QString()).toStdString();
    EXPECT_FALSE(controller().usesCloud()) << "cloud processing is still on, but the retry stays on the device";
    EXPECT_EQ(state().savedNoteId, noteId);
    note = storedNote(noteId);
    ASSERT_TRUE(note);
    EXPECT_EQ(note->rawTranscript, u"processed here after all"_s);
    EXPECT_FALSE(note->pending);

    // Nothing to retry once the capture has ended.
    syncWait(controller().retryImportOnDevice());
    EXPECT_EQ(state().stage, CaptureStage::done);
}

// The retry depends on what the note holds at that moment, not on the refused attempt, so audio
// taken off the note in between ends in an error.
TEST_F(AudioImport, ARetryOfANoteWithoutAudioSaysSo)
{
    installModels();
    startWithCloud();
    NewNote stored;
    stored.notebookId = inbox;
    stored.title = u"Voice note"_s;
    stored.pending = true;
    const QString noteId = syncWait(repo().createNote(stored));
    NoteUpdate audio;
    audio.audioPath = makeSparse(u"long.m4a"_s, 134217729);
    syncWait(repo().updateNote(noteId, audio));
    importAndFollow(QString(), noteId);
    ASSERT_TRUE(state().importTooLarge);

    NoteUpdate gone;
    gone.audioPath = QString();
    syncWait(repo().updateNote(noteId, gone));
    syncWait(controller().retryImportOnDevice());
    EXPECT_EQ(state().stage, CaptureStage::error);
    EXPECT_EQ(state().error, u"This note has no audio to process."_s);
    EXPECT_TRUE(storedNote(noteId)) << "a note the capture did not make is never deleted";
}
