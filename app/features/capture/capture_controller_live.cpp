// The live transcript of a recording: every microphone chunk is framed, measured and cut into
// segments at pauses; each segment is spilled to a temporary WAV file and transcribed in order;
// the texts are stitched, and the stitched transcript is revealed a few words at a time.

#include "features/capture/capture_controller.h"

#include "core/app/app_folders.h"
#include "core/app/asr_gpu_flags.h"
#include "core/app/capture_settings_provider.h"
#include "core/app/event_log.h"
#include "core/media/source_tee.h"
#include "core/media/wav.h"
#include "core/pipeline/model_providers.h"
#include "core/pipeline/model_service.h"
#include "platform/async/completion.h"
#include "platform/media/media_exception.h"
#include "platform/text/trim.h"
#include "platform/time/clock.h"

#include <QCoroFuture>
#include <QFile>
#include <QFileInfo>
#include <QtConcurrent>

namespace orvane {

using namespace std::chrono_literals;

namespace {

constexpr int kSampleRate = 16000;
// Five ticks a second, so the step of one, two or three words taken in _revealTick sets the
// reading pace.
constexpr std::chrono::milliseconds kRevealInterval{200};

// The queue's lambdas are plain functions, not coroutines, so they need a finished task to return
// once the controller is gone.
QCoro::Task<QString> noText()
{
    co_return QString();
}

// Writes one segment as a WAV file; the error's text, or none.
std::optional<QString> writeSegment(const QString &path, const QByteArray &pcm)
{
    // Runs on a pool thread through _spillSegment, so it works only on its arguments and reports
    // failure by value.
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return file.errorString();
    const QByteArray wav = pcm16ToWav(pcm);
    if (file.write(wav) != wav.size() || !file.flush()) {
        // Read before close(), which resets the error string. The partial file is removed so that
        // a failed segment leaves nothing behind.
        const QString error = file.errorString();
        file.close();
        QFile::remove(path);
        return error;
    }
    file.close();
    return std::nullopt;
}

} // namespace

// Gives a recording its own framer, segmenter, stitcher and queue, and resets the counters and
// reveal state. It must run before audio arrives, because _onAudioChunk drops chunks while those
// pointers are null.
void CaptureController::_setupPipeline()
{
    const CaptureSettings current = settings();
    m_framer = std::make_unique<PcmFramer>();
    m_segmenter = std::make_unique<Segmenter>(current.segmentSeconds, kSampleRate);
    m_stitcher = std::make_unique<TranscriptStitcher>();
    m_nextSegmentIndex = 0;
    // The word cache needs no reset of its own: _words() compares its source with this text and
    // splits again when they differ.
    m_revealSource.clear();
    m_revealedWords = 0;
    m_lastEmitted.clear();
    m_revealTimer.cancel();
    m_chunkMs.clear();
    m_bytesRecorded = 0;

    // A service the capture already holds goes before the provider's current one. The lambda below
    // keeps a shared pointer, so the service lives as long as the queue's steps may need it.
    const auto models = m_models ? m_models : ref().read(modelServiceProvider);
    const std::weak_ptr<CaptureController> weak = weak_from_this();
    // Fixed at setup, so segments still queued when a newer capture raises m_generation come back
    // as empty text.
    const qint64 generation = m_generation;
    // The steps hold the controller weakly: the queue may outlive it by a step or two.
    m_queue = std::make_unique<TranscriptionQueue>(
        [weak](int, QByteArray pcm) -> QCoro::Task<QString> {
            const auto controller = weak.lock();
            if (!controller)
                return noText();
            return controller->_spillSegment(std::move(pcm));
        },
        [weak, models, generation](QString path) -> QCoro::Task<QString> {
            const auto controller = weak.lock();
            if (!controller)
                return noText();
            return controller->_transcribeSegment(models, std::move(path), generation);
        },
        [weak](int index, const QString &text) {
            if (const auto controller = weak.lock())
                controller->_onChunkResult(index, text);
        },
        [](const QString &event, const QString &detail) { EventLog::log(event, detail); });
}

void CaptureController::_onAudioChunk(const QByteArray &pcm)
{
    // The cloud stop drops the queue; a user pause drops the audio.
    if (!m_framer || !m_segmenter || !m_queue || m_userPaused)
        return;
    // The raw chunk is counted and teed before it is framed, so neither depends on where segments
    // are cut. Audio dropped during a user pause reaches neither.
    m_bytesRecorded += pcm.size();
    if (m_teeSink)
        m_teeSink->append(pcm);
    // One speech frame anywhere in the chunk is enough, and the state is touched once after the
    // loop instead of once per frame.
    bool heardSpeech = false;
    const QList<QByteArray> frames = m_framer->addChunk(pcm);
    for (const QByteArray &frame : frames) {
        const double rms = frameRms(frame);
        m_levels->add(rms);
        const bool speech = frameIsSpeech(rms);
        heardSpeech = heardSpeech || speech;
        if (std::optional<QByteArray> segment = m_segmenter->addFrame(frame, speech))
            m_queue->enqueue(m_nextSegmentIndex++, std::move(*segment));
    }
    if (heardSpeech) {
        m_lastSpeechAt = state().elapsed;
        if (state().micSilent)
            publish({.micSilent = false});
    }
}

QCoro::Task<QString> CaptureController::_spillSegment(QByteArray pcm)
{
    // Keeps the controller alive across the wait. The queue's lambda holds its lock only until it
    // has returned the task.
    const auto self = shared_from_this();
    if (!m_tempDir)
        m_tempDir = privateTempDir();
    // Named by the time; a clock that has not moved since the last segment must not make two
    // segments share a file.
    qint64 micros = Clock::current().nowMicros();
    QString path;
    do {
        // The increment happens on each try: if the clock says 5000 and that file exists, the next
        // name tried ends in 5001.
        path = *m_tempDir + QStringLiteral("/orvane_chunk_") + QString::number(micros++) + QStringLiteral(".wav");
    } while (QFileInfo::exists(path));
    // The disk write runs on a pool thread while this coroutine is suspended, so the caller's
    // thread is not blocked.
    auto writing = QtConcurrent::run(writeSegment, path, std::move(pcm));
    const std::optional<QString> error = co_await writing;
    if (error)
        throw MediaException(QStringLiteral("The segment could not be written (%1).").arg(*error));
    co_return path;
}

QCoro::Task<QString> CaptureController::_transcribeSegment(std::shared_ptr<ModelService> models, QString path,
                                                          qint64 generation)
{
    // Waits for a model load in progress before it looks at the generation and m_liveOnDevice,
    // since both can change during that wait.
    const auto self = shared_from_this();
    if (const auto load = m_modelLoad) {
        auto loading = Completion::wait(load);
        co_await std::move(loading);
    }
    // Without models (not installed, or their load failed) every segment is empty text.
    if (!current(generation) || !m_liveOnDevice)
        co_return QString();
    auto transcribing = _transcribeWavFile(std::move(models), std::move(path), generation);
    const QString text = co_await std::move(transcribing);
    co_return text;
}

QCoro::Task<QString> CaptureController::_transcribeWavFile(std::shared_ptr<ModelService> models, QString path,
                                                          qint64 generation)
{
    // Transcribes one file and times the attempt. A failure is caught, held until the time is
    // recorded, then thrown again so that the caller still sees it.
    const auto self = shared_from_this();
    if (models->asrUseGpu() && mounted())
        ref().notifier(asrGpuLockedProvider).markLocked();
    Stopwatch watch;
    watch.start();
    QString text;
    std::exception_ptr failure;
    try {
        const auto whisper = models->whisper();
        if (!whisper)
            throw CaptureException(QStringLiteral("The speech model is not loaded."));
        auto transcribing = whisper->transcribeWav(path);
        text = co_await std::move(transcribing);
    } catch (...) {
        failure = std::current_exception();
    }
    // Every attempt counts towards the capture's statistics, a failed one too.
    if (current(generation))
        m_chunkMs.append(watch.elapsedMs());
    if (failure)
        std::rethrow_exception(failure);
    co_return text;
}

void CaptureController::_onChunkResult(int, const QString &text)
{
    if (!m_stitcher || !mounted())
        return;
    // Stitched whatever the stage, so the full text stays complete; only the stages below also
    // feed the reveal.
    m_stitcher->add(text);
    const CaptureStage stage = state().stage;
    if (stage == CaptureStage::recording || stage == CaptureStage::encoding || stage == CaptureStage::transcribing) {
        m_revealSource = m_stitcher->text();
        _ensureRevealTimer();
    }
}

void CaptureController::_ensureRevealTimer()
{
    // Can be called after every result: a running timer is left alone, and one that stopped
    // because it had caught up is started again. The callback holds the controller weakly, so the
    // timer does not keep it alive.
    if (m_revealTimer.isActive())
        return;
    const std::weak_ptr<CaptureController> weak = weak_from_this();
    m_revealTimer = Timers::current().periodic(kRevealInterval, nullptr, [weak] {
        if (const auto controller = weak.lock())
            controller->_revealTick();
    });
}

void CaptureController::_revealTick()
{
    if (!mounted())
        return;
    const CaptureStage stage = state().stage;
    if (stage == CaptureStage::done || stage == CaptureStage::error) {
        m_revealTimer.cancel();
        return;
    }
    // Five words a second, ten while 51 to 90 wait, fifteen while more wait.
    const int words = int(_words().size());
    if (m_revealedWords < words) {
        // With 100 words waiting, the ticks leave 97, 94, 91 and 88, and from there the step drops
        // to two.
        const int backlog = words - m_revealedWords;
        const int step = backlog > 90 ? 3 : backlog > 50 ? 2 : 1;
        m_revealedWords = std::min(m_revealedWords + step, words);
    } else {
        // Everything is shown, so the timer rests until _onChunkResult brings more text.
        m_revealTimer.cancel();
    }
    _emit();
}

const QStringList &CaptureController::_words()
{
    // Splits again only when the source text has changed. The returned reference is to the shared
    // cache, whose content the next split replaces.
    if (m_wordsSource == m_revealSource)
        return m_wordsCache;
    m_wordsSource = m_revealSource;
    m_wordsCache.clear();
    qsizetype start = -1;
    for (qsizetype i = 0; i <= m_revealSource.size(); ++i) {
        // The loop goes one position past the end and treats it as a space, which closes the last
        // word. For "ab c", position 2 closes "ab" and position 4, the size, closes "c".
        const bool space = i == m_revealSource.size() || isWs(m_revealSource.at(i));
        if (space && start >= 0) {
            m_wordsCache.append(m_revealSource.mid(start, i - start));
            start = -1;
        } else if (!space && start < 0) {
            start = i;
        }
    }
    return m_wordsCache;
}

void CaptureController::_emit()
{
    const QStringList &words = _words();
    // Words are joined by single spaces, so line breaks and runs of spaces in the stitched text do
    // not appear here.
    const QString text = words.mid(0, m_revealedWords).join(u' ');
    // Ticks that reveal nothing new publish nothing, which spares the listeners a needless update.
    if (text == m_lastEmitted)
        return;
    m_lastEmitted = text;
    publish({.liveTranscript = text});
}

} // namespace orvane
