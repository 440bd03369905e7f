/*
 * Transcribes an uploaded recording segment by segment and reports the growing transcript. The
 * upload is converted once to a capture WAV, which is then cut twice by the same code: a first
 * pass only counts the segments, a second recognises them. In the second pass each segment is
 * written to a scratch WAV, given to the speech engine by path, cleaned of artifacts and added to
 * the stitcher. The client's answer to each report travels back through the segment callback and
 * can end the pass early.
 */
#include "model_pro_engine.h"

#include "service_log.h"

#include "core/app/capture_settings.h"
#include "core/media/wav.h"
#include "core/pipeline/pcm_framer.h"
#include "core/pipeline/segmenter.h"
#include "core/pipeline/transcript_stitcher.h"
#include "core/pipeline/whisper_artifacts.h"
#include "platform/media/audio_converter.h"
#include "platform/media/media_exception.h"
#include "platform/media/pcm_wav_header.h"
#include "platform/speech/whisper_engine.h"

#include <QFile>

namespace orvane::server {

namespace {

/// Files made for one job, deleted with this object whatever happens.
class JobFiles
{
public:
    // Both names are built on the upload's: "rec.m4a" gives "rec.m4a.wav" and
    // "rec.m4a.segment.wav" beside it. Two jobs running at once therefore need different upload
    // paths.
    explicit JobFiles(const std::filesystem::path &upload)
        : wav(QString::fromStdString(upload.string() + ".wav"))
        , segment(QString::fromStdString(upload.string() + ".segment.wav"))
    {
    }
    ~JobFiles()
    {
        // Removing a file that was never made just answers false, so this also holds when the
        // conversion failed early.
        QFile::remove(wav);
        QFile::remove(segment);
    }
    JobFiles(const JobFiles &) = delete;
    JobFiles &operator=(const JobFiles &) = delete;

    const QString wav; ///< the whole recording as capture PCM
    const QString segment; ///< the segment being recognised
};

/// Cuts the capture WAV at `wavPath` into segments at pauses, as a live capture is cut, and hands
/// each to `onSegment` until it answers false. Answers how many it handed over.
int forEachSegment(const QString &wavPath, const std::function<bool(const QByteArray &)> &onSegment)
{
    QFile wav(wavPath);
    // The header is skipped because its bytes would otherwise be framed as sound.
    if (!wav.open(QIODevice::ReadOnly) || !wav.seek(kPcmWavHeaderBytes))
        throw ProcessingError("The converted recording could not be read.");
    PcmFramer framer;
    Segmenter segmenter(kSegmentSecondsDefault, kCaptureSampleRate);
    int count = 0;
    while (true) {
        // 64 KiB is 32768 samples of 16 bits, about two seconds at 16 kHz, so a long recording is
        // never held in memory whole.
        const QByteArray chunk = wav.read(64 * 1024);
        if (chunk.isEmpty())
            break;
        for (const QByteArray &frame : framer.addChunk(chunk)) {
            if (std::optional<QByteArray> segment = segmenter.addFrame(frame, frameIsSpeech(frameRms(frame)))) {
                ++count;
                if (!onSegment(*segment))
                    return count;
            }
        }
    }
    // What followed the last cut is still in the segmenter and would be lost without this. The
    // callback's answer is ignored, as nothing comes after it.
    if (std::optional<QByteArray> rest = segmenter.flush()) {
        ++count;
        onSegment(*rest);
    }
    return count;
}

SpeechRequest speechRequest(const QString &audio, bool diarize, int threads)
{
    // As the app asks for each capture segment.
    SpeechRequest request;
    request.audio = audio;
    request.threads = threads;
    request.language = QStringLiteral("auto");
    request.timestamps = false;
    request.speakerTurns = diarize;
    request.vad = VadMode::automatic;
    return request;
}

} // namespace

std::optional<TranscriptionOutcome>
ModelProEngine::transcribe(const TranscriptionJob &job, const std::function<bool(const TranscriptChunk &)> &onChunk)
{
    const QString model = modelPath(speechModelFile(job.mode));
    // Made before the conversion, so that a partly written WAV is deleted when that throws.
    const JobFiles files(job.audio);
    try {
        convertToCaptureWavBlocking(QString::fromStdString(job.audio.string()), files.wav);
    } catch (const MediaException &error) {
        throw ProcessingError(error.message().toStdString());
    }

    // The client shows progress against the number of segments, so count them first.
    const int total = forEachSegment(files.wav, [](const QByteArray &) { return true; });
    TranscriptStitcher stitcher;
    int index = 0;
    bool clientLeft = false;
    forEachSegment(files.wav, [&](const QByteArray &pcm) {
        // One file serves all segments in turn, truncated each time.
        QFile segment(files.segment);
        const QByteArray bytes = pcm16ToWav(pcm);
        if (!segment.open(QIODevice::WriteOnly | QIODevice::Truncate) || segment.write(bytes) != bytes.size()
            || !segment.flush())
            throw ProcessingError("A segment of the recording could not be written.");
        // The engine opens the file by its path, so the whole segment has to be written out by
        // now.
        segment.close();
        const QVariantMap answer = m_whisper->transcribe(model, speechRequest(files.segment, job.diarize, m_threads));
        // The presence of the text entry marks success, not its content: a segment with empty text
        // is no failure.
        if (!answer.contains(QString::fromUtf16(kSpeechAnswerText))) {
            logLine("pro.speech-failed "
                    + answer.value(QString::fromUtf16(kSpeechAnswerMessage)).toString().toStdString());
            throw ProcessingError("The speech engine could not transcribe the recording.");
        }
        stitcher.add(stripWhisperArtifacts(answer.value(QString::fromUtf16(kSpeechAnswerText)).toString()));
        // Each report carries the whole transcript so far, not just the new segment. Three
        // segments are reported as index 0, 1 and 2 with a total of 3; a recording without
        // segments is never reported.
        clientLeft = !onChunk(TranscriptChunk{index++, total, stitcher.text().toStdString()});
        return !clientLeft;
    });
    // Holds for the last segment as well: a client that leaves there gets no outcome, though all
    // the text was recognised.
    if (clientLeft)
        return std::nullopt;
    return TranscriptionOutcome{stitcher.text().toStdString(), speechModelName(job.mode).toStdString()};
}

} // namespace orvane::server
