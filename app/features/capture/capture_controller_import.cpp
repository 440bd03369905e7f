// The import of an audio or video file as a capture: a placeholder note, the sound track of a video
// extracted, a kept copy of the source beside the recordings, and then either the cloud (after
// its limits are checked) or the device, where the file is decoded to capture WAV and fed through
// the same framing, segmenting and stitching as a live recording before it is shaped into the
// note. Every step after a wait checks the generation and leaves a newer capture alone.

#include "features/capture/capture_controller.h"

#include "core/app/app_folders.h"
#include "core/app/capture_notifications.h"
#include "core/app/device_stats.h"
#include "core/app/processing_service.h"
#include "core/app/run_detached.h"
#include "core/data/note_repository_provider.h"
#include "core/data/notes/note_repository.h"
#include "core/media/aac_audio_encoder_provider.h"
#include "core/media/audio_probe.h"
#include "core/media/source_audio.h"
#include "core/media/video_formats.h"
#include "core/pipeline/model_providers.h"
#include "core/pipeline/model_service.h"
#include "core/sync/kept_audio_path.h"
#include "features/capture/cloud_import_limits.h"
#include "features/notes/providers/notes_refresh.h"
#include "features/player/audio_player_controller.h"
#include "platform/async/completion.h"
#include "platform/errors/error_description.h"
#include "platform/media/audio_converter.h"
#include "platform/media/media_exception.h"
#include "platform/time/clock.h"

#include <QCoroFuture>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtConcurrent>
#include <QtEndian>

#include <algorithm>

namespace orvane {

namespace {

/// Two seconds of capture audio: what the feed reads at a time.
constexpr qint64 kFeedBlockBytes = 64000;
/// What the extraction copies at a time.
constexpr qint64 kCopyBlockBytes = 65536;
/// Where the samples start when no "data" chunk is found: after the canonical header.
constexpr qint64 kCanonicalDataOffset = 44;
/// Chunks looked at before giving up on a header.
constexpr int kMaxWavChunks = 64;

// Each message below is a full sentence shown as the error text. The two constants whose names end
// in Title go with _finishError's second argument, which is stored apart from the message as the
// error's title.
constexpr char16_t kModelsMissing[] = u"Download the local AI models in the Settings menu.";
constexpr char16_t kModelsFailed[] = u"The AI models could not be loaded.";
constexpr char16_t kImportFailed[] = u"Could not import the audio.";
constexpr char16_t kNoSoundTitle[] = u"No audio in this video";
constexpr char16_t kNoSound[] =
    u"This video has no sound to transcribe. Pick one with an audio track, or import an audio file instead.";
constexpr char16_t kExtractFailedTitle[] = u"Import failed";
constexpr char16_t kExtractFailed[] = u"Could not read the audio from that video.";
constexpr char16_t kNoAudio[] = u"This note has no audio to process.";
constexpr char16_t kTooLarge[] = u"This audio is over the 128 MB limit for cloud processing.";
constexpr char16_t kTooLong[] = u"This recording is longer than the 6-hour cloud limit.";

QString text(const char16_t *literal)
{
    return QString::fromUtf16(literal);
}

// `heading`, a line break and the failure's text (its type when it has none).
QString withReason(const char16_t *heading, std::exception_ptr error)
{
    QString reason = errorMessage(error);
    if (reason.isEmpty())
        reason = errorTypeName(error);
    return text(heading) + u'\n' + reason;
}

// A name in `folder` from `prefix` and the current time such that no file is there with any of
// `suffixes`: the clock may not have moved since the last name was taken.
QString freshStem(const QString &folder, const QString &prefix, const QStringList &suffixes)
{
    // The loop tries one microsecond value after another, and a stem counts as taken if any one
    // suffix exists on it. If the clock gives 1000 and only the .pcm file of stem 1000 is there,
    // the result ends in 1001, so files made from one stem never mix with those of an earlier run.
    // Nothing is created here; the name stays free until the caller writes to it.
    qint64 micros = Clock::current().nowMicros();
    for (;;) {
        const QString stem = folder + u'/' + prefix + QString::number(micros++);
        const bool taken = std::any_of(suffixes.cbegin(), suffixes.cend(),
                                       [&stem](const QString &suffix) { return QFileInfo::exists(stem + suffix); });
        if (!taken)
            return stem;
    }
}

// Copies the samples after the WAV header; the error's text, or none.
std::optional<QString> copyWavSamples(const QString &wavPath, const QString &pcmPath)
{
    QFile wav(wavPath);
    if (!wav.open(QIODevice::ReadOnly))
        return wav.errorString();
    // Finding the offset reads chunk headers and leaves the file position wherever the walk ended,
    // so the seek below is needed before the first sample is read.
    const qint64 offset = CaptureController::_wavDataOffset(wav);
    if (!wav.seek(offset))
        return wav.errorString();
    QFile pcm(pcmPath);
    if (!pcm.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return pcm.errorString();
    QByteArray block;
    for (;;) {
        // An empty block means either the end of the file or a read error. The loop ends the same
        // way for both, and the error check after it tells them apart.
        block = wav.read(kCopyBlockBytes);
        if (block.isEmpty())
            break;
        if (pcm.write(block) != block.size())
            return pcm.errorString();
    }
    if (wav.error() != QFileDevice::NoError)
        return wav.errorString();
    // QFile buffers its writes, so a full disk may show only when the buffer is written out.
    // Without this flush a truncated copy could be reported as a success.
    if (!pcm.flush())
        return pcm.errorString();
    return std::nullopt;
}

// Copies `from` to the new file `to`; nothing is left at `to` when it fails.
bool copyWhole(const QString &from, const QString &to)
{
    // QFile::copy refuses to overwrite, and the failure path below removes whatever is at `to`.
    // The caller must therefore pass a name that is not in use, as freshStem gives, or an
    // unrelated file would be deleted.
    if (QFile::copy(from, to))
        return true;
    QFile::remove(to);
    return false;
}

// Deletes a placeholder whose import was replaced while the note was being stored.
QCoro::Task<void> deleteNoteQuietly(std::shared_ptr<NoteRepository> repository, QString noteId)
{
    // The caller starts this task without awaiting it, so an exception would have nobody to
    // receive it and is dropped here. The repository and the id are taken by value because the
    // caller may finish first.
    try {
        auto deleting = repository->deleteNote(noteId);
        co_await std::move(deleting);
    } catch (...) {
    }
}

// Names the kept copy on `noteId`; a copy that no note names is deleted again.
QCoro::Task<void> storeKeptCopy(std::shared_ptr<NoteRepository> repository, QString noteId, QString copy)
{
    std::exception_ptr failure;
    try {
        NoteUpdate kept;
        kept.audioPath = copy;
        auto updating = repository->updateNote(noteId, std::move(kept));
        co_await std::move(updating);
    } catch (...) {
        failure = std::current_exception();
    }
    // The failure is handed on once the copy is gone, so the import ends with an error instead of
    // going on with a note that does not know its audio.
    if (failure) {
        QFile::remove(copy);
        std::rethrow_exception(failure);
    }
}

} // namespace

// Resets the controller for a new capture, decides between cloud and device, and leaves the work
// on the note to _importGuarded. An empty `noteId` means a new note is made; otherwise that note
// is processed again. `forceLocal` skips the cloud decision, which is how retryImportOnDevice gets
// past a cloud limit.
QCoro::Task<void> CaptureController::importAudio(QString path, std::optional<QString> noteId,
                                                 std::optional<QString> notebookId, std::optional<QString> folderId,
                                                 bool forceLocal, bool isVideo)
{
    // Holds the controller alive across every wait below, even if its other owners let go of it
    // meanwhile.
    const auto self = shared_from_this();
    if (!mounted())
        co_return;

    // A new capture: whatever an earlier one left running ends at its next generation check.
    m_notebookId = std::move(notebookId);
    m_folderId = std::move(folderId);
    m_backgrounded = false;
    // The generation moves on and the fields around it are reset before the first wait. A step of
    // an older capture that resumes later finds its generation outdated at its check and does not
    // act on the fields of this import.
    const qint64 generation = ++m_generation;
    _cancelCloud();
    m_postRecordWatch.reset();
    m_postRecordWatch.start();
    m_prepMs = 0;
    m_noteId.reset();
    m_ownsNote = false;
    m_retranscribing = false;
    m_keptTitle.reset();
    m_savingForLater = false;
    m_modelLoad.reset();
    m_lastRegenerate.reset();

    // A kept recording whose folder moved (another device, an earlier install) is found by name.
    if (!path.isEmpty()) {
        auto resolving = resolveKeptAudioPath(path);
        const std::optional<QString> kept = co_await std::move(resolving);
        if (!current(generation))
            co_return;
        if (kept)
            path = *kept;
    }

    // Removes the files an earlier video import left in m_extractedSource and m_extractedWav.
    // `path` must not name one of them, as it would be deleted before it is read.
    _releaseExtractedTemp();
    ref().notifier(audioPlayerControllerProvider).close();

    const CaptureSettings chosen = settings();
    CaptureState fresh;
    fresh.style = chosen.defaultStyle;
    setState(std::move(fresh));

    bool cloud = false;
    if (!forceLocal) {
        auto deciding = _useCloud();
        cloud = co_await std::move(deciding);
        if (!current(generation))
            co_return;
    }
    m_usesCloud = cloud;
    // The earlier capture's hold on the models is given back before m_models is replaced; the
    // other way round, its retain would never be matched by a release. The new retain is undone by
    // the _releaseModels call in whichever ending this import reaches.
    _releaseModels();
    m_models = ref().read(modelServiceProvider);
    m_models->retain();
    const std::shared_ptr<ModelService> models = m_models;

    if (!cloud) {
        auto checking = models->modelsDownloaded();
        const bool downloaded = co_await std::move(checking);
        if (!current(generation))
            co_return;
        if (!downloaded) {
            _releaseModels();
            // The error is published directly instead of through _finishError because no note has
            // been made or taken up at this point, so there is no placeholder to clean up.
            publish({.stage = CaptureStage::error, .error = text(kModelsMissing)});
            co_return;
        }
    }

    m_liveOnDevice = !cloud;
    m_keepSourceAudio = chosen.keepSourceAudio;
    // m_teeEnabled decides whether _copyImportedAudioFile makes a copy at all. A cloud import
    // makes one even when the user does not keep source audio, so that the note has audio to retry
    // from after a refusal.
    m_teeEnabled = cloud || m_keepSourceAudio;
    // With the cloud chosen, keeping switched off and no `noteId`, the copy is marked to be
    // dropped afterwards. When an existing note is processed again the flag stays false, since its
    // audio was there before this import.
    m_dropAudioAfterCloud = cloud && !m_keepSourceAudio && !noteId;
    auto reading = DeviceStats::read();
    m_startStats = co_await std::move(reading);
    if (!current(generation))
        co_return;
    // When the device gives no statistics, the battery and temperature fields stay empty rather
    // than zero, so a missing reading cannot pass for an empty battery.
    m_startBattery = m_startStats ? m_startStats->batteryLevel : std::nullopt;
    m_lastBattery = m_startBattery;
    m_maxBatteryTempC = m_startStats ? m_startStats->batteryTemperatureC : std::nullopt;
    m_ticks = 0;

    // The models load while the file is copied and decoded.
    if (m_liveOnDevice)
        _startModelLoad();

    auto importing = _importGuarded(std::move(path), std::move(noteId), isVideo, generation);
    co_await std::move(importing);
}

// Does the import's work inside one try block, so that a failure in any step ends in the same
// place: the decoded file is removed and, if the import is still current, the error is shown.
// Early returns inside the block skip that clean-up, so each of them must first delete the files
// that only it knows of.
QCoro::Task<void> CaptureController::_importGuarded(QString path, std::optional<QString> noteId, bool isVideo,
                                                    qint64 generation)
{
    const auto self = shared_from_this();
    std::optional<QString> decoded;
    std::exception_ptr failure;
    try {
        auto opening = ref().readFuture(noteRepositoryProvider);
        const std::shared_ptr<NoteRepository> repository = co_await std::move(opening);
        if (!current(generation))
            co_return;

        if (!noteId) {
            // Without a chosen notebook the note goes into the first one listed. The choice is
            // stored in the member only after the generation check, so a newer capture's notebook
            // is not overwritten.
            if (!m_notebookId) {
                auto finding = _defaultNotebookId(repository);
                const QString found = co_await std::move(finding);
                if (!current(generation))
                    co_return;
                m_notebookId = found;
            }
            NewNote placeholder;
            placeholder.title = text(CaptureTexts::processingTitle);
            placeholder.blocks = CaptureTexts::body(m_usesCloud ? CaptureTexts::transcribingInCloud
                                                                : CaptureTexts::transcribingOnDevice);
            placeholder.notebookId = *m_notebookId;
            placeholder.folderId = m_folderId;
            placeholder.style = state().style;
            placeholder.pending = true;
            auto creating = repository->createNote(std::move(placeholder));
            const QString created = co_await std::move(creating);
            if (!current(generation)) {
                // Nobody else knows this note: the import that made it is gone.
                auto deleting = deleteNoteQuietly(repository, created);
                co_return;
            }
            m_noteId = created;
            // Ownership is what permits deletion. With it set, discard() may delete the note, a
            // failure may clean it up, and deferProcessing() may put it off; an existing note, in
            // the branch below, gets none of these.
            m_ownsNote = true;
            refreshNotesRef(ref());
        } else {
            m_noteId = *noteId;
            m_ownsNote = false;
            auto reading = repository->getNote(*noteId);
            const std::optional<Note> note = co_await std::move(reading);
            if (!current(generation))
                co_return;
            // A finished note is processed again: it keeps its title, and its current text stays
            // as a version.
            if (note && !note->pending) {
                m_retranscribing = true;
                m_keptTitle = note->title;
                auto saving = repository->snapshotNote(*noteId);
                co_await std::move(saving);
                if (!current(generation))
                    co_return;
            }
        }
        publish({.activeNoteId = m_noteId});

        QString source = path;
        // Extraction is only for new notes: processing an existing note again starts from the
        // audio it already has. An empty answer means that _extractVideoAudio has shown the error
        // itself or that a newer capture took over, so there is nothing left to report.
        if (!noteId && (isVideo || pathIsUnambiguouslyVideo(path))) {
            auto extracting = _extractVideoAudio(path, generation);
            const std::optional<QString> extracted = co_await std::move(extracting);
            if (!extracted)
                co_return;
            source = *extracted;
        }

        if (m_usesCloud) {
            auto clouding = _importViaCloud(repository, generation, source, noteId);
            co_await std::move(clouding);
            co_return;
        }

        _setupPipeline();
        publish({.stage = CaptureStage::decoding});

        std::optional<QString> kept;
        // The copy is stored on the note before decoding starts. If decoding or transcription then
        // fails, _cleanupFailedPlaceholder finds the kept file and leaves the note pending with
        // its recording instead of deleting it.
        if (!noteId) {
            auto copying = _copyImportedAudioFile(source);
            kept = co_await std::move(copying);
            if (!current(generation)) {
                // Until storeKeptCopy has run, no note names this copy, so an outdated import has
                // to remove it. After storing, the copy belongs to the note and is left in place.
                _deleteFileQuietly(kept);
                co_return;
            }
            if (kept) {
                auto storing = storeKeptCopy(repository, *m_noteId, *kept);
                co_await std::move(storing);
                if (!current(generation))
                    co_return;
            }
        }

        // A video import has already produced capture WAV during extraction, so a second
        // conversion is skipped. m_extractedWav keeps naming the same file; when
        // _releaseExtractedTemp tries to remove it again later, the file is gone and nothing
        // happens.
        if (m_extractedWav) {
            decoded = m_extractedWav;
        } else {
            if (!m_tempDir)
                m_tempDir = privateTempDir();
            // `decoded` is set before the conversion starts, so that a partly written file is
            // still removed after the catch if the conversion throws.
            decoded = freshStem(*m_tempDir, QStringLiteral("orvane_import_"), {QStringLiteral(".wav")})
                      + QStringLiteral(".wav");
            auto converting = convertToCaptureWav(source, *decoded);
            co_await std::move(converting);
        }

        // The load is held in a local because a newer import resets m_modelLoad. The wait comes
        // before the check of m_liveOnDevice, which is not settled until the load has ended.
        if (const auto load = m_modelLoad) {
            auto loading = Completion::wait(load);
            co_await std::move(loading);
        }
        if (!current(generation)) {
            // The exchange empties `decoded` as it hands the path over, so no later clean-up tries
            // the same file again.
            _deleteFileQuietly(std::exchange(decoded, std::nullopt));
            co_return;
        }
        // This path is reached only without the cloud, where importAudio set the flag to true. If
        // it is false now, on-device work was given up while the models were loading.
        if (!m_liveOnDevice) {
            _deleteFileQuietly(std::exchange(decoded, std::nullopt));
            _finishError(text(kModelsFailed));
            co_return;
        }

        // The preparation time runs from the start of importAudio and so covers copying, decoding
        // and the wait for the models. Feeding is timed by a separate watch.
        m_prepMs = m_postRecordWatch.elapsedMs();
        publish({.stage = CaptureStage::transcribing});
        Stopwatch feedWatch;
        feedWatch.start();
        const std::shared_ptr<ModelService> models = m_models ? m_models : ref().read(modelServiceProvider);
        auto feeding = _feedWavFile(models, *decoded, generation);
        co_await std::move(feeding);
        const qint64 feedMs = feedWatch.elapsedMs();
        _deleteFileQuietly(std::exchange(decoded, std::nullopt));
        if (!current(generation))
            co_return;

        // The length is taken from the bytes that _feedWavFile counted, at 32000 bytes a second:
        // 320000 bytes make 10 seconds. It is stored only with a kept copy, as a note without
        // audio has nothing for the length to describe.
        if (kept && m_bytesRecorded >= 1 && m_noteId) {
            NoteUpdate length;
            length.audioDurationMs = pcmDurationMs(m_bytesRecorded);
            auto updating = repository->updateNote(*m_noteId, std::move(length));
            co_await std::move(updating);
            if (!current(generation))
                co_return;
        }

        // The feeding time stands in for a recording's tail drain.
        auto shaping = _shapeAndUpdate(repository, generation, feedMs);
        co_await std::move(shaping);
    } catch (...) {
        failure = std::current_exception();
    }
    // However the import ended, its decoded audio is not needed any more.
    _deleteFileQuietly(decoded);
    // A failure in an import that has been replaced is dropped; showing it would put an error over
    // the newer capture's state.
    if (failure && current(generation))
        _finishError(withReason(kImportFailed, failure));
}

QCoro::Task<QString> CaptureController::_defaultNotebookId(std::shared_ptr<NoteRepository> repository)
{
    auto listing = repository->getNotebooks();
    const QList<Notebook> notebooks = co_await std::move(listing);
    // The exception is caught in _importGuarded, which shows its text under the general import
    // failure heading. No note exists yet at that point.
    if (notebooks.isEmpty())
        throw CaptureException(QStringLiteral("There is no notebook to import into."));
    co_return notebooks.front().id;
}

// Runs the current note's audio through the device, for use after the cloud has refused it. It
// relies on m_noteId still being set: the two limit signals leave it in place, while _finishError
// clears it, and then this call does nothing.
QCoro::Task<void> CaptureController::retryImportOnDevice()
{
    const auto self = shared_from_this();
    if (!mounted() || !m_noteId)
        co_return;
    // The id is copied because importAudio clears m_noteId as one of its first steps. The
    // generation is only read here, not moved on, so a capture started during the lookup wins and
    // this retry ends quietly.
    const QString noteId = *m_noteId;
    const qint64 generation = m_generation;
    std::optional<Note> note;
    std::exception_ptr failure;
    try {
        auto opening = ref().readFuture(noteRepositoryProvider);
        const std::shared_ptr<NoteRepository> repository = co_await std::move(opening);
        auto reading = repository->getNote(noteId);
        note = co_await std::move(reading);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!current(generation))
        co_return;
    if (failure) {
        _finishError(withReason(kImportFailed, failure));
        co_return;
    }
    if (!note || !note->audioPath || note->audioPath->isEmpty()) {
        _finishError(text(kNoAudio));
        co_return;
    }
    // The note's own id goes along, so no second note or audio copy is made. From here the note
    // counts as an existing one and is no longer the capture's to delete.
    auto importing = importAudio(*note->audioPath, noteId, std::nullopt, std::nullopt, true, false);
    co_await std::move(importing);
}

// Turns a video into two files: a capture WAV, which the device path later feeds without
// converting again, and an encoded M4A, which is the source to keep or upload. It returns the path
// of the source, or nothing when the import has to end; a failure inside the try block has then
// been shown already.
QCoro::Task<std::optional<QString>> CaptureController::_extractVideoAudio(QString path, qint64 generation)
{
    const auto self = shared_from_this();
    publish({.stage = CaptureStage::extracting});
    auto checking = hasAudioTrack(path);
    const bool track = co_await std::move(checking);
    // A video without sound gets its own title and message, since trying the same file again
    // cannot help. This check stands outside the try block, so an exception from the probe goes on
    // to _importGuarded.
    if (!track) {
        if (current(generation))
            _finishError(text(kNoSound), text(kNoSoundTitle));
        co_return std::nullopt;
    }
    if (!current(generation))
        co_return std::nullopt;

    std::optional<QString> wav;
    std::optional<QString> pcm;
    std::optional<QString> m4a;
    std::exception_ptr failure;
    try {
        if (!m_tempDir)
            m_tempDir = privateTempDir();
        const QString stem = freshStem(*m_tempDir, QStringLiteral("orvane_extract_"),
                                       {QStringLiteral(".wav"), QStringLiteral(".pcm"), QStringLiteral(".m4a")});
        wav = stem + QStringLiteral(".wav");
        pcm = stem + QStringLiteral(".pcm");
        m4a = stem + QStringLiteral(".m4a");

        auto converting = convertToCaptureWav(path, *wav);
        co_await std::move(converting);
        if (!current(generation)) {
            _deleteFileQuietly(wav);
            co_return std::nullopt;
        }
        // The member is set only once the WAV is complete and the import is still current. Before
        // this point a replaced import deletes the file itself; from here on _releaseExtractedTemp
        // is responsible for it, which is why the exits below leave it alone.
        m_extractedWav = wav;

        // The encoder is given bare samples, so the WAV header has to be left out. The
        // intermediate file is deleted as soon as encoding returns, whether or not it gave a
        // result.
        auto copying = _wavToRawPcm(*wav, *pcm);
        co_await std::move(copying);
        if (!current(generation)) {
            _deleteFileQuietly(pcm);
            co_return std::nullopt;
        }

        const std::shared_ptr<AacAudioEncoder> encoder = ref().read(aacAudioEncoderProvider);
        auto encoding = encoder->encode(*pcm, *m4a);
        const std::optional<QString> encoded = co_await std::move(encoding);
        _deleteFileQuietly(std::exchange(pcm, std::nullopt));
        if (!current(generation)) {
            _deleteFileQuietly(m4a);
            co_return std::nullopt;
        }
        // Without an encoder the WAV itself is the source the note keeps.
        if (!encoded) {
            _deleteFileQuietly(m4a);
            // Both members now name the same file. _releaseExtractedTemp removes it through the
            // first, and the second removal finds nothing.
            m_extractedSource = wav;
            co_return wav;
        }
        m_extractedSource = m4a;
        co_return m4a;
    } catch (...) {
        failure = std::current_exception();
    }
    // The three names are set together, so files that were never written may be named here;
    // removing those has no effect. If the failure came before the names were set, they are empty
    // and are skipped.
    _deleteFileQuietly(pcm);
    _deleteFileQuietly(m4a);
    _deleteFileQuietly(wav);
    // Compared before it is reset, because a newer import may have put its own WAV in the member
    // during a wait.
    if (m_extractedWav == wav)
        m_extractedWav.reset();
    if (current(generation))
        _finishError(withReason(kExtractFailed, failure), text(kExtractFailedTitle));
    co_return std::nullopt;
}

QCoro::Task<void> CaptureController::_wavToRawPcm(QString wavPath, QString pcmPath)
{
    // The copy runs on a pool thread so that a long sound track does not block the controller. It
    // reports errors as text, and they become an exception only back here, after the partial
    // output has been removed.
    auto copying = QtConcurrent::run(copyWavSamples, wavPath, pcmPath);
    const std::optional<QString> error = co_await copying;
    if (error) {
        QFile::remove(pcmPath);
        throw MediaException(QStringLiteral("The extracted audio could not be copied (%1).").arg(*error));
    }
}

// Copies the source into the audio folder under a fresh name made of the time and its extension.
// It returns nothing when copying is switched off or fails; neither stops the import, which goes
// on from the original file.
QCoro::Task<std::optional<QString>> CaptureController::_copyImportedAudioFile(QString path)
{
    const auto self = shared_from_this();
    if (!m_teeEnabled)
        co_return std::nullopt;
    QString target;
    try {
        const QString folder = audioDir();
        if (!QDir().mkpath(folder))
            co_return std::nullopt;
        const QString extension = _importCopyExtension(path);
        target = freshStem(folder, QString(), {extension}) + extension;
    } catch (...) {
        // No audio folder: the note is made without its source.
        co_return std::nullopt;
    }
    auto copying = QtConcurrent::run(copyWhole, path, target);
    const bool copied = co_await copying;
    if (!copied)
        co_return std::nullopt;
    co_return target;
}

// Reads the decoded file in blocks, cuts them into frames and lets the segmenter gather these into
// stretches to transcribe. Each segment is awaited before more is read, so memory use does not
// grow with the length of the file and results arrive in file order.
QCoro::Task<void> CaptureController::_feedWavFile(std::shared_ptr<ModelService> models, QString wavPath,
                                                  qint64 generation)
{
    const auto self = shared_from_this();
    QFile file(wavPath);
    if (!file.open(QIODevice::ReadOnly))
        throw MediaException(QStringLiteral("The decoded audio could not be opened (%1).").arg(file.errorString()));
    if (!file.seek(_wavDataOffset(file)))
        throw MediaException(QStringLiteral("The decoded audio could not be read (%1).").arg(file.errorString()));
    if (!m_framer || !m_segmenter)
        co_return;

    while (current(generation)) {
        const QByteArray block = file.read(kFeedBlockBytes);
        // A failed read also returns an empty block, so the error is tested first. In the other
        // order a broken file would look like a finished one and give a cut-off transcript.
        if (file.error() != QFileDevice::NoError)
            throw MediaException(QStringLiteral("The decoded audio could not be read (%1).").arg(file.errorString()));
        if (block.isEmpty()) {
            // At the end of the file the segmenter may still hold audio that no pause has closed.
            // Without this flush the last words of the recording would be lost.
            if (std::optional<QByteArray> rest = m_segmenter->flush()) {
                auto transcribing = _transcribePcm(models, std::move(*rest), generation);
                const QString last = co_await std::move(transcribing);
                if (!current(generation))
                    co_return;
                _onChunkResult(m_nextSegmentIndex++, last);
            }
            co_return;
        }
        m_bytesRecorded += block.size();
        const QList<QByteArray> frames = m_framer->addChunk(block);
        for (const QByteArray &frame : frames) {
            std::optional<QByteArray> segment = m_segmenter->addFrame(frame, frameIsSpeech(frameRms(frame)));
            if (!segment)
                continue;
            auto transcribing = _transcribePcm(models, std::move(*segment), generation);
            const QString segmentText = co_await std::move(transcribing);
            if (!current(generation))
                co_return;
            // The index goes up only after the generation check, so an outdated result neither
            // uses up a number nor reaches the newer capture's transcript.
            _onChunkResult(m_nextSegmentIndex++, segmentText);
        }
    }
}

// Writes the segment to a file, has that transcribed, and removes the file on success and on
// failure alike before handing on the answer or the exception. It does not judge whether the
// answer is still wanted: callers must check the generation before using it.
QCoro::Task<QString> CaptureController::_transcribePcm(std::shared_ptr<ModelService> models, QByteArray pcm,
                                                      qint64 generation)
{
    const auto self = shared_from_this();
    auto spilling = _spillSegment(std::move(pcm));
    const QString path = co_await std::move(spilling);
    QString answer;
    std::exception_ptr failure;
    try {
        auto transcribing = _transcribeWavFile(std::move(models), path, generation);
        answer = co_await std::move(transcribing);
    } catch (...) {
        failure = std::current_exception();
    }
    QFile::remove(path);
    if (failure)
        std::rethrow_exception(failure);
    co_return answer;
}

// Settles which file to upload, checks its length and size, and hands it to _cloudProcess. The
// copy is stored on a new note before the limits are checked, so a refused note still has audio
// for retryImportOnDevice.
QCoro::Task<void> CaptureController::_importViaCloud(std::shared_ptr<NoteRepository> repository, qint64 generation,
                                                     QString path, std::optional<QString> noteId)
{
    const auto self = shared_from_this();
    publish({.stage = CaptureStage::uploading, .shapedDraft = QString()});

    QString source = path;
    qint64 knownMs = 0;
    if (!noteId) {
        auto copying = _copyImportedAudioFile(path);
        const std::optional<QString> kept = co_await std::move(copying);
        if (!current(generation)) {
            _deleteFileQuietly(kept);
            co_return;
        }
        if (kept && m_noteId) {
            auto storing = storeKeptCopy(repository, *m_noteId, *kept);
            co_await std::move(storing);
            if (!current(generation))
                co_return;
            // The upload reads the kept copy, so it no longer depends on the file the user picked.
            // If no copy could be made, the original path is used.
            source = *kept;
        }
    } else {
        auto reading = repository->getNote(*noteId);
        const std::optional<Note> note = co_await std::move(reading);
        if (!current(generation))
            co_return;
        if (source.isEmpty() && note)
            source = note->audioPath.value_or(QString());
        if (source.isEmpty()) {
            _finishError(text(kNoAudio));
            co_return;
        }
        // Zero stands for an unknown length, whether the note is missing or has no duration
        // stored.
        knownMs = note ? note->audioDurationMs.value_or(0) : 0;
    }

    // The probed length only serves the limit: the service reports the note's own.
    qint64 durationMs = knownMs;
    // The file is probed only when the note has no stored length. If the probe gives nothing
    // either, the length counts as 0 in the check below.
    if (durationMs < 1) {
        auto probing = probeAudioDurationMs(source);
        durationMs = (co_await std::move(probing)).value_or(0);
        if (!current(generation))
            co_return;
    }
    if (cloudImportTooLong(durationMs)) {
        _signalImportTooLong();
        co_return;
    }
    if (cloudImportTooLarge(_fileLengthQuietly(source))) {
        _signalImportTooLarge();
        co_return;
    }
    // Only a length stored on the note is passed on. With none stored and a probed length of 90000
    // ms, the call gets an empty value, not 90000.
    auto processing =
        _cloudProcess(knownMs >= 1 ? std::optional<qint64>(knownMs) : std::nullopt, source, repository, generation);
    co_await std::move(processing);
}

// Unlike _finishError, this neither clears m_noteId nor cleans up the placeholder, since the
// import can still be retried on the device. clearActiveNote affects only the published state. The
// models and extracted files also stay until a later ending or import releases them.
void CaptureController::_signalImportTooLarge()
{
    if (!mounted())
        return;
    refreshNotesRef(ref());
    CaptureStateChanges refused{.stage = CaptureStage::error, .error = text(kTooLarge), .importTooLarge = true};
    refused.clearActiveNote = true;
    publish(refused);
    if (m_backgrounded) {
        runDetached(ProcessingService::stop());
        runDetached(CaptureNotifications::showFailed());
    }
}

// Works as _signalImportTooLarge does and keeps the note for a retry in the same way; the separate
// flag lets a reader of the state tell the two refusals apart.
void CaptureController::_signalImportTooLong()
{
    if (!mounted())
        return;
    refreshNotesRef(ref());
    CaptureStateChanges refused{.stage = CaptureStage::error, .error = text(kTooLong), .importTooLong = true};
    refused.clearActiveNote = true;
    publish(refused);
    if (m_backgrounded) {
        runDetached(ProcessingService::stop());
        runDetached(CaptureNotifications::showFailed());
    }
}

// Returns where the samples begin. It moves the file position, so callers must seek to the result
// before reading. The walk starts at 12, behind the RIFF tag, the file size and the WAVE tag. With
// a 16-byte fmt chunk the next header is at 12 + 8 + 16 = 36, and if that is "data" the samples
// start at 44.
qint64 CaptureController::_wavDataOffset(QIODevice &file)
{
    // Walking the chunks (rather than looking for the tag in the first bytes) also finds samples
    // behind a long LIST or fact chunk, and never mistakes the text "data" inside one for them.
    qint64 position = 12;
    for (int chunk = 0; chunk < kMaxWavChunks; ++chunk) {
        if (position + 8 > file.size() || !file.seek(position))
            break;
        const QByteArray head = file.read(8);
        if (head.size() < 8)
            break;
        if (head.startsWith("data"))
            return position + 8;
        const quint32 size = qFromLittleEndian<quint32>(head.constData() + 4);
        // Chunks are padded to an even length.
        position += 8 + qint64(size) + qint64(size & 1u);
    }
    return kCanonicalDataOffset;
}

// Returns the extension with its dot, at most six characters in all, so ".flac" and ".webm" pass.
// The last dot may belong to a folder: "/a.b/clip" gives ".b/clip", which is too long, and
// "/a.b/c" gives ".b/c", which the slash rules out. Both fall back to ".m4a".
QString CaptureController::_importCopyExtension(const QString &path)
{
    const qsizetype dot = path.lastIndexOf(u'.');
    if (dot >= 0) {
        const QString extension = path.mid(dot);
        if (extension.size() <= 6 && !extension.contains(u'/') && !extension.contains(u'\\'))
            return extension;
    }
    return QStringLiteral(".m4a");
}

// A missing file or a folder counts as 0 bytes, so the size check in _importViaCloud does not
// raise an error of its own for a path that cannot be read.
qint64 CaptureController::_fileLengthQuietly(const QString &path)
{
    const QFileInfo info(path);
    return info.isFile() ? info.size() : 0;
}

} // namespace orvane
