// The stop of a recording: the microphone and the recorder end, the raw audio teed to the pending
// file becomes the kept recording (AAC through the host, WAV when that fails), the transcription
// queue finishes the last segments, and the transcript goes on to be shaped into the note. A
// recording without usable models is kept as a "Voice note" to be generated later.

#include "features/capture/capture_controller.h"

#include "core/app/app_folders.h"
#include "core/app/recording_service.h"
#include "core/app/taskbar_service.h"
#include "core/data/note_repository_provider.h"
#include "core/media/aac_audio_encoder_provider.h"
#include "core/media/source_audio.h"
#include "core/media/source_tee.h"
#include "core/media/wav.h"
#include "platform/async/completion.h"
#include "platform/errors/error_description.h"
#include "platform/media/media_exception.h"

#include <QDir>
#include <QFileInfo>

namespace orvane {

namespace {

QString text(const char16_t *literal)
{
    return QString::fromUtf16(literal);
}

} // namespace

QCoro::Task<void> CaptureController::stop()
{
    const auto self = shared_from_this();
    if (!isRecording() || m_stopping)
        co_return;
    m_stopping = true;
    std::exception_ptr failure;
    try {
        auto stopping = _stopGuarded();
        co_await std::move(stopping);
    } catch (...) {
        failure = std::current_exception();
    }
    m_stopping = false;
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<void> CaptureController::_stopGuarded()
{
    const auto self = shared_from_this();
    const qint64 generation = m_generation;
    m_postRecordWatch.reset();
    m_postRecordWatch.start();
    m_prepMs = 0;

    // The clock stops before the first wait, so that no tick asks for another stop.
    m_clockTimer.cancel();
    _unfollowRecorder();
    auto unmarking = TaskbarService::setRecording(false);
    co_await std::move(unmarking);

    m_micSubscription.cancel();
    if (const auto recorder = m_recorder) {
        try {
            auto stopping = recorder->stop();
            co_await std::move(stopping);
        } catch (...) {
            // The recording is over for this capture either way, and what was teed is complete: a
            // recorder that cannot stop must not keep the capture from being processed.
        }
    }
    auto resetting = _resetRecorder();
    co_await std::move(resetting);
    auto announcing = RecordingService::stop();
    co_await std::move(announcing);

    std::exception_ptr failure;
    try {
        auto opening = ref().readFuture(noteRepositoryProvider);
        const std::shared_ptr<NoteRepository> repository = co_await std::move(opening);
        if (!current(generation))
            co_return;

        if (m_noteId) {
            NoteUpdate processing;
            processing.title = text(CaptureTexts::processingTitle);
            processing.blocks =
                CaptureTexts::body(m_usesCloud ? CaptureTexts::transcribingInCloud : CaptureTexts::transcribingOnDevice);
            auto updating = repository->updateNote(*m_noteId, std::move(processing));
            co_await std::move(updating);
            if (!current(generation))
                co_return;
        }

        // Save for later was asked while recording: keep the audio, process nothing.
        if (m_savingForLater) {
            auto saving = _saveDeferred(repository, generation);
            co_await std::move(saving);
            co_return;
        }
        if (m_usesCloud) {
            auto clouding = _stopForCloud(repository, generation);
            co_await std::move(clouding);
            co_return;
        }

        if (m_liveOnDevice)
            _startModelLoad();
        auto securing = _secureSourceAudio(repository, generation);
        const std::optional<FinalizedAudio> secured = co_await std::move(securing);
        // None: the capture was discarded or replaced while its audio was encoded.
        if (!secured)
            co_return;

        // Save for later was asked while the audio was encoded.
        if (m_savingForLater) {
            auto cancelling = cancel();
            co_await std::move(cancelling);
            auto persisting = _persistDeferred(repository, generation);
            co_await std::move(persisting);
            co_return;
        }

        publish({.stage = m_liveOnDevice ? CaptureStage::transcribing : CaptureStage::saving});
        m_prepMs = m_postRecordWatch.elapsedMs();

        // The tail: the last partial segment, then everything still waiting in the queue.
        qint64 tailDrainMs = 0;
        if (m_liveOnDevice) {
            Stopwatch tail;
            tail.start();
            if (m_queue) {
                m_queue->resume();
                if (m_segmenter) {
                    if (std::optional<QByteArray> rest = m_segmenter->flush())
                        m_queue->enqueue(m_nextSegmentIndex++, std::move(*rest));
                }
            }
            if (const auto load = m_modelLoad) {
                auto loading = Completion::wait(load);
                co_await std::move(loading);
            }
            if (!current(generation))
                co_return;
            if (m_liveOnDevice && m_queue) {
                auto draining = m_queue->drainToCompletion();
                co_await std::move(draining);
            }
            tailDrainMs = tail.elapsedMs();
        }
        if (!current(generation))
            co_return;

        // Without models (not installed, or their load failed) the recording is kept untranscribed;
        // it stays pending when its audio was kept, so that it can be generated later.
        if (!m_liveOnDevice) {
            const QString title = text(CaptureTexts::voiceNoteTitle);
            const std::optional<QString> noteId = m_noteId;
            if (noteId) {
                NoteUpdate voiceNote;
                voiceNote.title = title;
                voiceNote.pending = secured->path.has_value();
                voiceNote.blocks = CaptureTexts::body(CaptureTexts::notTranscribedBody);
                auto updating = repository->updateNote(*noteId, std::move(voiceNote));
                co_await std::move(updating);
                if (!current(generation))
                    co_return;
            }
            _finishDone(noteId, title);
            co_return;
        }

        auto shaping = _shapeAndUpdate(repository, generation, tailDrainMs);
        co_await std::move(shaping);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        _failStop(failure, generation);
}

void CaptureController::_failStop(std::exception_ptr error, qint64 generation)
{
    if (!current(generation))
        return;
    // The pending PCM stays on disk: the failed-capture clean-up or the next start salvages it.
    m_teePath.reset();
    if (auto tee = std::move(m_teeSink))
        tee->close();
    QString reason = errorMessage(error);
    if (reason.isEmpty())
        reason = errorTypeName(error);
    _finishError(text(CaptureTexts::processingFailed) + u'\n' + reason);
}

QCoro::Task<std::optional<FinalizedAudio>> CaptureController::_secureSourceAudio(
    std::shared_ptr<NoteRepository> repository, qint64 generation)
{
    const auto self = shared_from_this();
    // Save for later consults this: a deferral asked now waits for the audio.
    m_encodingGeneration = generation;
    publish({.stage = CaptureStage::encoding, .encodeProgress = 0.0});

    std::optional<FinalizedAudio> answer;
    std::exception_ptr failure;
    try {
        auto finalizing = _finalizeSourceAudio(generation);
        const FinalizedAudio result = co_await std::move(finalizing);
        if (current(generation) && m_noteId && result.path) {
            NoteUpdate kept;
            kept.audioPath = *result.path;
            kept.audioDurationMs = result.durationMs;
            std::exception_ptr updateFailure;
            try {
                auto updating = repository->updateNote(*m_noteId, std::move(kept));
                co_await std::move(updating);
            } catch (...) {
                updateFailure = std::current_exception();
            }
            if (updateFailure) {
                // No note names the new file; the pending PCM stays and keeps the audio.
                _deleteFileQuietly(result.path);
                std::rethrow_exception(updateFailure);
            }
        }
        if (current(generation)) {
            _deleteFileQuietly(result.spentTee);
            answer = result;
        } else {
            // Discarded or replaced meanwhile: nothing made for this capture stays.
            _deleteFileQuietly(result.path);
            _deleteFileQuietly(result.spentTee);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (m_encodingGeneration == generation)
        m_encodingGeneration.reset();
    if (failure)
        std::rethrow_exception(failure);
    co_return answer;
}

QCoro::Task<FinalizedAudio> CaptureController::_finalizeSourceAudio(qint64 generation)
{
    const auto self = shared_from_this();
    const std::optional<QString> teePath = std::exchange(m_teePath, std::nullopt);
    const std::unique_ptr<SourceTee> tee = std::move(m_teeSink);
    if (!teePath || !tee)
        co_return FinalizedAudio{};
    // The tee writes straight to its file, so closing it is its flush. A tee whose writes failed
    // keeps what it wrote before the failure.
    tee->close();

    const QFileInfo info(*teePath);
    const qint64 size = info.exists() ? info.size() : 0;
    if (size == 0)
        co_return FinalizedAudio{std::nullopt, std::nullopt, *teePath};

    QString m4aPath;
    QString wavPath;
    try {
        if (!QDir().mkpath(audioDir()))
            throw MediaException(QStringLiteral("The audio folder could not be created."));
        // One stamp for both names, so that the WAV fallback is named like the AAC file it replaces.
        m4aPath = newRecordingPath(QStringLiteral("m4a"));
        wavPath = m4aPath.chopped(3) + QStringLiteral("wav");

        const std::shared_ptr<AacAudioEncoder> encoder = ref().read(aacAudioEncoderProvider);
        const std::weak_ptr<CaptureController> weak = weak_from_this();
        auto encoding = encoder->encode(*teePath, m4aPath, [weak, generation](double fraction) {
            const auto controller = weak.lock();
            if (controller && controller->current(generation) && controller->state().stage == CaptureStage::encoding)
                controller->publish({.encodeProgress = fraction});
        });
        const std::optional<QString> encoded = co_await std::move(encoding);
        const qint64 durationMs = pcmDurationMs(size);
        if (encoded)
            co_return FinalizedAudio{durationMs, *encoded, *teePath};

        _deleteFileQuietly(m4aPath);
        auto writing = pcmFileToWav(*teePath, wavPath);
        co_await std::move(writing);
        co_return FinalizedAudio{durationMs, wavPath, *teePath};
    } catch (...) {
        // Nothing is kept; the pending PCM stays for the salvage.
    }
    _deleteFileQuietly(m4aPath);
    _deleteFileQuietly(wavPath);
    co_return FinalizedAudio{};
}

} // namespace orvane
