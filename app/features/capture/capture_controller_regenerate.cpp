// Regeneration: an existing note is built again from its stored transcript, in its style or in
// the other one, or only its summary is made again; on the device with the language model or,
// when cloud processing is in use, by the service. It runs as a capture of its own, and nothing
// stored changes before the single update at the end (and the version saved just before it), so
// a failed or replaced regeneration leaves the note as it was. A note regenerated in the other
// style keeps its previous body as the alternate generation, so the reader can switch back.

#include "features/capture/capture_controller.h"

#include "core/app/prompt_settings_controller.h"
#include "core/data/note_repository_provider.h"
#include "core/data/notes/note.h"
#include "core/data/notes/note_repository.h"
#include "core/pipeline/model_providers.h"
#include "core/pipeline/model_service.h"
#include "core/pipeline/regeneration.h"
#include "core/pipeline/text_sanitizer.h"
#include "core/sync/account_controller.h"
#include "core/sync/sync_api_exceptions.h"
#include "core/text/markdown_parser.h"
#include "features/capture/mem_probe.h"
#include "platform/errors/error_description.h"
#include "platform/text/enum_names.h"
#include "platform/text/trim.h"

namespace orvane {

namespace {

// No length is passed, so the literal must end in a null character.
QString text(const char16_t *literal)
{
    return QString::fromUtf16(literal);
}

// A transcript of nothing but whitespace counts as missing. A true result also means rawTranscript
// has a value, which the callers rely on when they dereference it.
bool hasTranscript(const Note &note)
{
    return !trimWs(note.rawTranscript.value_or(QString())).isEmpty();
}

RegenerationNote regenerationNoteOf(const Note &note)
{
    // Reduces the note to the styles and block texts that generationSource takes. The alternate's
    // fields stay unset when the note has no alternate generation.
    RegenerationNote source;
    source.style = note.style;
    for (const NoteBlock &block : note.blocks)
        source.blockTexts.append(block.text);
    if (note.altGeneration) {
        source.altStyle = note.altGeneration->style;
        for (const NoteBlock &block : note.altGeneration->blocks)
            source.altBlockTexts.append(block.text);
    }
    return source;
}

/// The note as it was, kept as the alternate generation when the style changes; none when the
/// stored alternate stays (same style, or a pending note that has no real body yet).
std::optional<AltGeneration> alternateFor(const Note &note, NoteStyle style)
{
    if (note.pending || style == note.style)
        return std::nullopt;
    AltGeneration alternate;
    alternate.style = note.style;
    alternate.title = note.title;
    for (NoteBlock block : note.blocks) {
        // The loop works on a copy of each block, so clearing the id leaves the note itself
        // untouched.
        block.id.clear();
        alternate.blocks.append(block);
    }
    alternate.summary = note.summary;
    return alternate;
}

qint64 linesLength(const QStringList &lines)
{
    // Counts UTF-16 units without separators: "abc" and "de" give 5.
    qint64 length = 0;
    for (const QString &line : lines)
        length += line.size();
    return length;
}

std::optional<qint64> integerStat(const Json &stats, const char *key)
{
    // A missing key or a value that is not a number gives none instead of throwing. Reading
    // through double also accepts fractions, so 12.7 becomes 12.
    const auto found = stats.find(key);
    if (found == stats.end() || !found->is_number())
        return std::nullopt;
    return qint64(found->get<double>());
}

std::optional<QString> textStat(const Json &stats, const char *key)
{
    // Only a JSON string is accepted; a number or null gives none and is not converted.
    const auto found = stats.find(key);
    if (found == stats.end() || !found->is_string())
        return std::nullopt;
    return QString::fromStdString(found->get<std::string>());
}

// Stops the memory probe however the regeneration ends.
class ProbeRun
{
public:
    // Measurement lasts exactly as long as the object, so an exception or an early co_return ends
    // it as well. Copying is disabled because each copy would stop a probe of its own.
    ProbeRun() { m_probe.start(); }
    ~ProbeRun() { m_probe.stop(); }
    ProbeRun(const ProbeRun &) = delete;
    ProbeRun &operator=(const ProbeRun &) = delete;
    MemProbe &probe() { return m_probe; }

private:
    MemProbe m_probe;
};

} // namespace

QCoro::Task<void> CaptureController::regenerate(QString noteId, bool recordHistory, NoteStyle style, bool summaryOnly)
{
    // Sets up the capture, loads the note, then hands it to the cloud or the device route. After
    // each wait the generation is compared, and a regeneration that has been replaced returns
    // without touching the state.
    const auto self = shared_from_this();
    if (!mounted())
        co_return;
    m_backgrounded = false;
    // Raised before the first wait, so coroutines of an earlier capture fail their current() check
    // from here on.
    const qint64 generation = ++m_generation;
    _cancelCloud();
    m_noteId = noteId;
    m_ownsNote = false;
    m_retranscribing = false;
    m_keptTitle.reset();
    m_savingForLater = false;
    // Kept so that retryLocally() can repeat the request with the same options.
    m_lastRegenerate = RegenerateRequest{recordHistory, style, summaryOnly};

    // The whole state is replaced rather than published field by field, so no draft or error of
    // the previous capture remains on screen.
    CaptureState fresh;
    fresh.stage = CaptureStage::structuring;
    fresh.style = style;
    fresh.activeNoteId = noteId;
    setState(std::move(fresh));

    std::shared_ptr<NoteRepository> repository;
    std::optional<Note> note;
    std::exception_ptr failure;
    try {
        auto opening = ref().readFuture(noteRepositoryProvider);
        repository = co_await std::move(opening);
        auto reading = repository->getNote(noteId);
        note = co_await std::move(reading);
    } catch (...) {
        // Held until the generation has been checked; otherwise a replaced regeneration would show
        // its error over the newer capture.
        failure = std::current_exception();
    }
    if (!current(generation))
        co_return;
    if (failure) {
        _finishError(text(CaptureTexts::regenerateFailed) + u'\n' + errorMessage(failure));
        co_return;
    }
    if (!note) {
        _finishError(text(CaptureTexts::noteNotFound));
        co_return;
    }

    auto deciding = _useCloud();
    const bool cloud = co_await std::move(deciding);
    // The decision may have taken a while, and m_usesCloud below must not be overwritten on behalf
    // of an older capture.
    if (!current(generation))
        co_return;
    m_usesCloud = cloud;
    if (cloud) {
        auto regenerating = _regenerateViaCloud(std::move(*note), style, summaryOnly, recordHistory, repository,
                                                generation);
        co_await std::move(regenerating);
        co_return;
    }
    auto regenerating = _regenerateOnDevice(std::move(*note), style, summaryOnly, recordHistory, repository,
                                            generation);
    co_await std::move(regenerating);
}

QCoro::Task<void> CaptureController::_regenerateOnDevice(Note note, NoteStyle style, bool summaryOnly,
                                                         bool recordHistory,
                                                         std::shared_ptr<NoteRepository> repository,
                                                         qint64 generation)
{
    // Generates the text with the device's language model, gathers all changes in one NoteUpdate
    // and writes it last. Every failure before that write ends in _finishError or, if the capture
    // was replaced, in a silent return.
    const auto self = shared_from_this();
    // The models stay loaded for this regeneration even if the settings replace the service.
    _releaseModels();
    m_models = ref().read(modelServiceProvider);
    m_models->retain();
    // A local copy, because a newer capture can replace m_models while this coroutine is
    // suspended.
    const std::shared_ptr<ModelService> models = m_models;
    std::shared_ptr<GemmaService> gemma;
    bool loaded = true;
    try {
        auto loading = models->ensureLoaded();
        co_await std::move(loading);
        gemma = models->gemma();
        // Loading can succeed without a language model being present; that is reported like a
        // failed load.
        loaded = gemma != nullptr;
    } catch (...) {
        loaded = false;
    }
    if (!current(generation))
        co_return;
    if (!loaded) {
        _finishError(text(CaptureTexts::modelsNotLoaded));
        co_return;
    }
    // Read once into a copy, so the body and its summary are made with the same set of prompts
    // even if the settings change in between.
    const PromptSettings prompts = ref().read(promptSettingsProvider);

    // Only a full rebuild needs the transcript, since a new summary is made from the present body.
    // The check also ensures that rawTranscript has a value where it is dereferenced below.
    if (!summaryOnly && !hasTranscript(note)) {
        _finishError(text(CaptureTexts::noTranscriptToRegenerate));
        co_return;
    }

    // The title handed to _finishDone. It stays the note's own unless a pending note gets its
    // first one.
    QString title = note.title;
    std::exception_ptr failure;
    try {
        const bool summaries = settings().generateSummaries;
        NoteUpdate changes;
        if (!summaryOnly) {
            const bool pending = note.pending;
            const QString source = generationSource(regenerationNoteOf(note), style, *note.rawTranscript);
            // The empty draft clears the view before the first partial text arrives.
            publish({.stage = CaptureStage::structuring, .shapedDraft = QString()});
            // The probe covers both structuring and summarizing, while the stopwatch below times
            // structuring alone.
            auto run = std::make_unique<ProbeRun>();
            Stopwatch watch;
            watch.start();
            const std::weak_ptr<CaptureController> weak = weak_from_this();
            auto structuring = gemma->structure(
                source, style,
                [weak, generation](const QString &partial) {
                    // Each partial holds the draft as it is to be shown and replaces the previous
                    // one. Partials that arrive after the controller is gone or a newer capture
                    // has begun are dropped.
                    if (const auto controller = weak.lock(); controller && controller->current(generation))
                        controller->publish({.shapedDraft = partial});
                },
                prompts.promptOutline, prompts.promptProse);
            const QString structured = co_await std::move(structuring);
            const qint64 structureMs = watch.elapsedMs();
            if (!current(generation))
                co_return;

            // A pending note has no title of its own yet: its summary names it.
            SummaryResult summary;
            qint64 summarizeMs = 0;
            // A pending note is summarized even with summaries switched off, because its title
            // comes from there; the summary lines are then left out of the update below.
            if (summaries || pending) {
                publish({.stage = CaptureStage::summarizing});
                Stopwatch summaryWatch;
                summaryWatch.start();
                auto summarizing = gemma->summarize(structured, prompts.promptSummary);
                summary = co_await std::move(summarizing);
                summarizeMs = summaryWatch.elapsedMs();
                if (!current(generation))
                    co_return;
            }
            // Must be read before the reset, which destroys the probe. Ending it here keeps
            // parsing and saving out of the figure.
            const qint64 peakMemoryBytes = run->probe().peakFootprintBytes();
            run.reset();
            publish({.stage = CaptureStage::saving});
            const ParsedMarkdown parsed = parseMarkdown(structured);
            if (pending)
                title = _composeTitle(summary.title, parsed.title);

            changes.title = title;
            changes.blocks = parsed.blocks;
            changes.style = style;
            changes.summary = summaries ? summary.lines : QStringList();
            // Empty when the style is unchanged or the note is pending. With a change of style it
            // carries the old title, blocks and summary, taken from the note as it was loaded.
            changes.altGeneration = alternateFor(note, style);
            if (note.captureStats) {
                CaptureStatsChanges figures;
                // A body of 1200 characters, a summary title of 20 and two lines of 40 and 60 give
                // 1320.
                figures.outputChars = structured.size() + summary.title.size() + linesLength(summary.lines);
                figures.summarizeMs = summarizeMs;
                figures.formatModel = models->llmLabel();
                figures.formatBackend = models->llmUseGpu() ? QStringLiteral("GPU") : QStringLiteral("CPU");
                figures.structureMs = structureMs;
                // A peak of zero means nothing was measured, so the figure is left unset instead
                // of being stored as 0.
                if (peakMemoryBytes >= 1)
                    figures.peakMemoryBytes = peakMemoryBytes;
                changes.captureStats = note.captureStats->copyWith(figures);
            }
            if (pending)
                changes.pending = false;
            // The version is saved only once the new text is ready, so a failed generation adds
            // none to the history. A pending note is skipped because it has no real body to keep.
            if (recordHistory && !pending) {
                auto snapshotting = repository->snapshotNote(note.id);
                co_await std::move(snapshotting);
                if (!current(generation))
                    co_return;
            }
        } else {
            publish({.stage = CaptureStage::summarizing});
            // The present body is the input here. The title, blocks, style and alternate are not
            // set in the changes.
            const QString markdown = note.markdown();
            Stopwatch summaryWatch;
            summaryWatch.start();
            auto summarizing = gemma->summarize(markdown, prompts.promptSummary);
            const SummaryResult summary = co_await std::move(summarizing);
            const qint64 summarizeMs = summaryWatch.elapsedMs();
            if (!current(generation))
                co_return;
            publish({.stage = CaptureStage::saving});
            if (recordHistory) {
                auto snapshotting = repository->snapshotNote(note.id);
                co_await std::move(snapshotting);
                if (!current(generation))
                    co_return;
            }
            changes.summary = summary.lines;
            if (note.captureStats) {
                CaptureStatsChanges figures;
                // Counts the existing body together with the new summary lines: 900 and 100 give
                // 1000.
                figures.outputChars = markdown.size() + linesLength(summary.lines);
                figures.summarizeMs = summarizeMs;
                changes.captureStats = note.captureStats->copyWith(figures);
            }
        }
        auto updating = repository->updateNote(note.id, std::move(changes));
        co_await std::move(updating);
    } catch (...) {
        failure = std::current_exception();
    }
    // Checked after the write as well: if a newer capture began meanwhile, the stored update
    // stands but the screen belongs to that capture.
    if (!current(generation))
        co_return;
    if (failure) {
        _finishError(text(CaptureTexts::regenerateFailed) + u'\n' + errorMessage(failure));
        co_return;
    }
    _finishDone(note.id, title);
}

QCoro::Task<void> CaptureController::_regenerateViaCloud(Note note, NoteStyle style, bool summaryOnly,
                                                         bool recordHistory,
                                                         std::shared_ptr<NoteRepository> repository,
                                                         qint64 generation)
{
    // Streams the new text from the service, then stores it with one update as the device route
    // does. The body is collected from the tokens, while the summary and the figures come from the
    // closing record.
    const auto self = shared_from_this();
    if (!summaryOnly && !hasTranscript(note)) {
        _finishError(text(CaptureTexts::noTranscriptToRegenerate));
        co_return;
    }
    // A shared pointer keeps the account controller alive for the whole stream.
    const std::shared_ptr<AccountController> account = ref().notifier(accountControllerProvider).shared_from_this();
    const QString proseStrength = enumName(settings().cloudProseStrength);
    // Shared between this coroutine and the handlers, which are moved into the call; a handler's
    // copy stays valid even if it runs late.
    const auto buffer = std::make_shared<QString>();
    const auto done = std::make_shared<std::optional<ProDone>>();
    const ProCancelToken cancel;
    // The serial stands for this hold and is given back to _releaseCloudCancel however the stream
    // ends.
    const quint64 serial = _holdCloudCancel(cancel);

    std::exception_ptr failure;
    try {
        if (summaryOnly) {
            publish({.stage = CaptureStage::summarizing});
            // No token handler is set: a summary arrives whole in the closing record, so there is
            // no draft to show.
            ProStructureHandlers handlers;
            handlers.onDone = [done](const ProDone &record) { *done = record; };
            auto streaming = account->processCloudStructure(note.markdown(), enumName(style), proseStrength, true,
                                                            cancel, std::move(handlers));
            co_await std::move(streaming);
        } else {
            const QString source = generationSource(regenerationNoteOf(note), style, *note.rawTranscript);
            publish({.stage = CaptureStage::structuring, .shapedDraft = QString()});
            _beginDraftStream();
            const std::weak_ptr<CaptureController> weak = weak_from_this();
            ProStructureHandlers handlers;
            handlers.onToken = [weak, buffer, generation](const QString &token) {
                // Tokens are pieces, unlike the device's partials, so they are appended and the
                // whole text so far is passed on. The generation goes along so that the draft can
                // be matched to its capture.
                buffer->append(token);
                if (const auto controller = weak.lock())
                    controller->_feedCloudDraft(*buffer, generation);
            };
            handlers.onDone = [done](const ProDone &record) { *done = record; };
            std::exception_ptr streamFailure;
            try {
                auto streaming = account->processCloudStructure(source, enumName(style), proseStrength, false, cancel,
                                                                std::move(handlers));
                co_await std::move(streaming);
            } catch (...) {
                // Held back so that the flush below runs for a broken stream too, and the text
                // received so far is passed on before the error is handled.
                streamFailure = std::current_exception();
            }
            _flushDraft(*buffer, generation);
            if (streamFailure)
                std::rethrow_exception(streamFailure);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // Done before the generation check, so a replaced regeneration gives up its hold as well.
    _releaseCloudCancel(serial);
    if (!current(generation))
        co_return;
    if (failure) {
        try {
            // Thrown again only to sort it by type: service errors go to _cloudRegenFallback, and
            // anything else falls through to the general message.
            std::rethrow_exception(failure);
        } catch (const SyncApiException &error) {
            _cloudRegenFallback(generation, error);
            co_return;
        } catch (...) {
        }
        _finishError(text(CaptureTexts::regenerateFailed) + u'\n' + errorMessage(failure));
        co_return;
    }

    publish({.stage = CaptureStage::saving});
    // Figures count only if the closing record arrived and its stats are a JSON object. Otherwise
    // the update carries no capture statistics.
    const std::optional<Json> stats = *done && (*done)->stats && (*done)->stats->is_object()
                                          ? (*done)->stats
                                          : std::nullopt;
    QString title = note.title;
    try {
        NoteUpdate changes;
        if (summaryOnly) {
            const SummaryResult summary = parseSummary(*done ? (*done)->summary : QString());
            if (recordHistory) {
                auto snapshotting = repository->snapshotNote(note.id);
                co_await std::move(snapshotting);
                if (!current(generation))
                    co_return;
            }
            changes.summary = summary.lines;
            if (note.captureStats && stats) {
                CaptureStatsChanges figures;
                figures.outputChars = integerStat(*stats, "outputChars");
                figures.summarizeMs = integerStat(*stats, "summarizeMs");
                changes.captureStats = note.captureStats->copyWith(figures);
            }
        } else {
            const bool pending = note.pending;
            // The collected tokens are trimmed and sanitized before parsing, so the blocks are
            // built from the cleaned text and not from the raw stream.
            const ParsedMarkdown parsed = parseMarkdown(sanitizeGeneratedText(trimWs(*buffer)));
            const SummaryResult summary = parseSummary(*done ? (*done)->summary : QString());
            if (pending)
                title = _composeTitle(summary.title, parsed.title);
            changes.title = title;
            changes.blocks = parsed.blocks;
            changes.style = style;
            // The summary is parsed whatever the setting, since a pending note takes its title
            // from it; the setting decides only whether the lines are stored.
            changes.summary = settings().generateSummaries ? summary.lines : QStringList();
            changes.altGeneration = alternateFor(note, style);
            if (note.captureStats && stats) {
                CaptureStatsChanges figures;
                // These figures are the service's own, not measured here, and one that is missing
                // or of the wrong type stays unset.
                figures.outputChars = integerStat(*stats, "outputChars");
                figures.summarizeMs = integerStat(*stats, "summarizeMs");
                figures.formatModel = textStat(*stats, "formatModel");
                figures.structureMs = integerStat(*stats, "structureMs");
                figures.formatBackend = QStringLiteral("Cloud");
                changes.captureStats = note.captureStats->copyWith(figures);
            }
            if (pending)
                changes.pending = false;
            if (recordHistory && !pending) {
                auto snapshotting = repository->snapshotNote(note.id);
                co_await std::move(snapshotting);
                // If a newer capture began while the version was being saved, that version remains
                // in the history but the note is not updated.
                if (!current(generation))
                    co_return;
            }
        }
        auto updating = repository->updateNote(note.id, std::move(changes));
        co_await std::move(updating);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!current(generation))
        co_return;
    if (failure) {
        _finishError(text(CaptureTexts::regenerateFailed) + u'\n' + errorMessage(failure));
        co_return;
    }
    _finishDone(note.id, title);
}

void CaptureController::_cloudRegenFallback(qint64 generation, const SyncApiException &error)
{
    if (!current(generation))
        return;
    // The order decides the message: the reached cap and the busy service are recognized first,
    // then status 0 counts as being offline, and all the rest share one text. No other route is
    // started from here.
    if (error.isProCapReached())
        _signalCapReached();
    else if (error.isProBusy())
        _finishError(text(CaptureTexts::cloudBusyRetry));
    else if (error.status() == 0)
        _finishError(text(CaptureTexts::cloudOffline));
    else
        _finishError(text(CaptureTexts::cloudCouldNotFinish));
}

QCoro::Task<void> CaptureController::retryLocally()
{
    const auto self = shared_from_this();
    if (!mounted() || !m_noteId)
        co_return;
    // A copy, because a capture started during one of the waits below can change m_noteId.
    const QString noteId = *m_noteId;
    // Copied too, since regenerate() assigns m_lastRegenerate anew. With no earlier request, the
    // stored note decides what can be retried: its transcript first, then its audio.
    if (const std::optional<RegenerateRequest> request = m_lastRegenerate) {
        auto regenerating = regenerate(noteId, request->recordHistory, request->style, request->summaryOnly);
        co_await std::move(regenerating);
        co_return;
    }
    // Read but not raised: looking up the note is not a capture yet, though one started meanwhile
    // still ends this retry.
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
        _finishError(errorMessage(failure));
        co_return;
    }
    // "Finish note": the transcript is there, only the shaping is missing.
    if (note && hasTranscript(*note)) {
        // The note's own style is used, so alternateFor() leaves a stored alternate generation in
        // place. No version is saved to the history.
        auto regenerating = regenerate(noteId, false, note->style, false);
        co_await std::move(regenerating);
        co_return;
    }
    // Without a transcript the work starts over from the recorded audio, under the same note id.
    if (note && note->audioPath && !note->audioPath->isEmpty()) {
        auto importing = importAudio(*note->audioPath, noteId);
        co_await std::move(importing);
        co_return;
    }
    // Reached when the note no longer exists or has neither a transcript nor an audio path.
    _finishError(text(CaptureTexts::nothingToRetry));
}

} // namespace orvane
