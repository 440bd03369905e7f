// The shaping of a transcript into its note: the language model structures it in the capture's
// style, summarises it and, when nothing better names it, titles it; the capture is measured,
// and the note is written in one update that clears its pending flag. The transcript is stored
// before the model starts, so that a failure leaves a note that can still be finished.

#include "features/capture/capture_controller.h"

#include "core/app/capture_settings_provider.h"
#include "core/app/prompt_settings_controller.h"
#include "core/data/notes/note_repository.h"
#include "core/pipeline/model_providers.h"
#include "core/pipeline/model_service.h"
#include "core/text/markdown_parser.h"
#include "features/capture/mem_probe.h"
#include "platform/text/ecma_regex.h"
#include "platform/text/trim.h"

namespace orvane {

namespace {

// The recorder delivers mono PCM of 16,000 samples a second at 2 bytes each, hence 32,000 bytes.
// _buildStats divides the recorded byte count by this, so 960,000 bytes become 30 seconds. It has
// to move together with the format set in _phoneMicConfig.
constexpr double kPcmBytesPerSecond = 32000.0;
constexpr qsizetype kFallbackTitleWords = 8;
constexpr qsizetype kFallbackTitleChars = 60;

QString text(const char16_t *literal)
{
    return QString::fromUtf16(literal);
}

// Stops the memory probe however the shaping ends.
class ProbeRun
{
public:
    ProbeRun() { m_probe.start(); }
    ~ProbeRun() { m_probe.stop(); }
    // The probe is stopped by the destructor, so a run must have exactly one owner.
    // _shapeAndUpdate holds it in a unique_ptr and can end it early with reset().
    ProbeRun(const ProbeRun &) = delete;
    ProbeRun &operator=(const ProbeRun &) = delete;
    MemProbe &probe() { return m_probe; }

private:
    MemProbe m_probe;
};

QString backendName(bool gpu)
{
    return gpu ? QStringLiteral("GPU") : QStringLiteral("CPU");
}

} // namespace

// Each await here is followed by a check of the generation: when another capture has taken over,
// the coroutine leaves without touching the state or the note again. Exceptions from the
// repository or the model are not caught here and reach whoever awaits the task.
QCoro::Task<void> CaptureController::_shapeAndUpdate(std::shared_ptr<NoteRepository> repository, qint64 generation,
                                                     qint64 tailDrainMs)
{
    // The coroutine frame owns a reference, so the members stay valid across every suspension even
    // when the last outside owner lets go.
    const auto self = shared_from_this();
    if (!current(generation))
        co_return;
    // A missing stitcher and a transcript of nothing but white space end the same way, with the
    // no-speech error and before any model is loaded.
    const QString transcript = m_stitcher ? trimWs(m_stitcher->text()) : QString();
    if (transcript.isEmpty()) {
        _finishError(text(CaptureTexts::noSpeech));
        co_return;
    }

    // A re-processed finished note keeps its body until the final update.
    if (m_noteId && !m_retranscribing) {
        // A capture without a note id skips this update and the final one too, yet still runs
        // through to _finishDone.
        NoteUpdate saved;
        saved.rawTranscript = transcript;
        saved.pending = true;
        saved.blocks = CaptureTexts::body(CaptureTexts::shapePendingBody);
        auto updating = repository->updateNote(*m_noteId, std::move(saved));
        co_await std::move(updating);
        if (!current(generation))
            co_return;
    }

    // The preview finishes revealing the whole transcript while the note is shaped.
    m_revealSource = transcript;
    _ensureRevealTimer();

    const std::shared_ptr<ModelService> models = m_models ? m_models : ref().read(modelServiceProvider);
    // The prompts are copied once, so the structuring and the summary work from the same set even
    // when the settings change between them.
    const PromptSettings prompts = ref().read(promptSettingsProvider);
    // A null service means that the model is not loaded yet. It is loaded on demand and asked for
    // a second time, and only a second null is an error.
    std::shared_ptr<GemmaService> gemma = models->gemma();
    if (!gemma) {
        auto loading = models->ensureLoaded();
        co_await std::move(loading);
        if (!current(generation))
            co_return;
        gemma = models->gemma();
        if (!gemma)
            throw CaptureException(QStringLiteral("The language model is not loaded."));
    }

    // The style is fixed before the model starts; the same copy is written to the note, so the
    // stored style is the one the text was shaped in.
    const NoteStyle style = state().style;
    publish({.stage = CaptureStage::structuring, .shapedDraft = QString()});
    // Held by pointer so that the probe can be stopped before the saving begins, while an early
    // return or an exception still stops it through the destructor.
    auto run = std::make_unique<ProbeRun>();
    Stopwatch watch;
    watch.start();
    // The callback must not keep the controller alive, and partial text that arrives after a newer
    // capture has begun must not show up in that capture's draft.
    const std::weak_ptr<CaptureController> weak = weak_from_this();
    auto structuring = gemma->structure(
        transcript, style,
        [weak, generation](const QString &partial) {
            if (const auto controller = weak.lock(); controller && controller->current(generation))
                controller->publish({.shapedDraft = partial});
        },
        prompts.promptOutline, prompts.promptProse);
    const QString structured = co_await std::move(structuring);
    const qint64 structureMs = watch.elapsedMs();
    if (!current(generation))
        co_return;

    // With summaries turned off this stays at its default and the time stays 0; the title is then
    // sought in the structured text.
    SummaryResult summary;
    qint64 summarizeMs = 0;
    if (settings().generateSummaries) {
        publish({.stage = CaptureStage::summarizing});
        Stopwatch summaryWatch;
        summaryWatch.start();
        auto summarizing = gemma->summarize(structured, prompts.promptSummary);
        summary = co_await std::move(summarizing);
        summarizeMs = summaryWatch.elapsedMs();
        if (!current(generation))
            co_return;
    }
    // The peak has to be read before reset() destroys the probe. The model call that may follow
    // for a title is therefore not part of the figure.
    const qint64 peakMemoryBytes = run->probe().peakFootprintBytes();
    run.reset();
    publish({.stage = CaptureStage::saving});

    const ParsedMarkdown parsed = parseMarkdown(structured);
    QString title;
    if (m_retranscribing) {
        // A re-processed note keeps the title it had, and the model is not asked for one.
        title = m_keptTitle.value_or(text(CaptureTexts::newNoteTitle));
    } else {
        auto composing = _composeInitialTitle(parsed.blocks, structured, parsed.title, models, generation, summary.title);
        title = co_await std::move(composing);
    }
    if (!current(generation))
        co_return;

    auto measuring =
        _buildStats(structured, summary, peakMemoryBytes, structureMs, summarizeMs, tailDrainMs, transcript);
    const CaptureStats stats = co_await std::move(measuring);
    if (!current(generation))
        co_return;

    // One update: the audio path stored with the kept recording stays as it is.
    const std::optional<QString> noteId = m_noteId;
    // The id was copied because begin() resets m_noteId during a later await; the update and
    // _finishDone thus speak of the same note.
    if (noteId) {
        NoteUpdate finished;
        finished.title = title;
        finished.blocks = parsed.blocks;
        finished.style = style;
        finished.summary = summary.lines;
        finished.rawTranscript = transcript;
        finished.captureStats = stats;
        finished.pending = false;
        auto updating = repository->updateNote(*noteId, std::move(finished));
        co_await std::move(updating);
        if (!current(generation))
            co_return;
    }
    _finishDone(noteId, title);
}

// The sources are tried in order: the summary's headline, a top-level heading, the model's answer,
// the parsed title, and the first words of the body. The arguments are taken by value since the
// coroutine still reads them after it was suspended.
QCoro::Task<QString> CaptureController::_composeInitialTitle(QList<NoteBlock> blocks, QString structured,
                                                             QString parsedTitle, std::shared_ptr<ModelService> models,
                                                             qint64 generation, QString headline)
{
    const auto self = shared_from_this();
    if (!headline.isEmpty())
        co_return conciseTitle(headline);

    // Matches "# Plan", indented or not, but not "## Plan", because the white space must follow a
    // single hash. Without such a line a parsed title has to wait until the model has been asked.
    static const EcmaRegex docHeading(QStringLiteral(R"(^\s*# )"));
    bool hasHeading = false;
    for (const QString &line : structured.split(u'\n')) {
        if (docHeading.match(line).hasMatch()) {
            hasHeading = true;
            break;
        }
    }
    if (hasHeading && !parsedTitle.isEmpty())
        co_return conciseTitle(parsedTitle);

    QString answer;
    try {
        const std::shared_ptr<GemmaService> gemma = models->gemma();
        if (gemma) {
            auto titling = gemma->titleFor(structured);
            answer = co_await std::move(titling);
        }
    } catch (...) {
        // The parsed title or the first words of the body name the note instead.
        answer.clear();
    }
    // The empty string is never used as a title: the caller makes the same check right after its
    // await and leaves.
    if (!current(generation))
        co_return QString();
    if (!answer.isEmpty())
        co_return answer;
    const QString fromParsed = conciseTitle(parsedTitle);
    if (!fromParsed.isEmpty())
        co_return fromParsed;
    co_return conciseTitle(_fallbackTitle(blocks));
}

// Takes the first block that holds text and at most eight words of its first line: "We met on
// Monday to go over the new budget" becomes "We met on Monday to go over the".
QString CaptureController::_fallbackTitle(const QList<NoteBlock> &blocks)
{
    static const EcmaRegex whiteSpace(QStringLiteral(R"(\s+)"));
    for (const NoteBlock &block : blocks) {
        const QString firstLine = trimWs(trimWs(block.text).section(u'\n', 0, 0));
        if (firstLine.isEmpty())
            continue;
        QStringList words;
        for (const QString &word : whiteSpace.split(firstLine)) {
            if (!word.isEmpty())
                words.append(word);
            if (words.size() == kFallbackTitleWords)
                break;
        }
        const QString joined = words.join(u' ');
        if (joined.size() <= kFallbackTitleChars)
            return joined;
        // The cut counts UTF-16 units, not words. White space left at the cut goes before the
        // ellipsis is added, so the result has at most 61 units.
        return trimWsEnd(joined.left(kFallbackTitleChars)) + QChar(0x2026);
    }
    return text(CaptureTexts::newNoteTitle);
}

QCoro::Task<CaptureStats> CaptureController::_buildStats(QString structured, SummaryResult summary,
                                                         qint64 peakMemoryBytes, qint64 structureMs,
                                                         qint64 summarizeMs, qint64 tailDrainMs, QString transcript)
{
    const auto self = shared_from_this();
    // This local hides the method current() inside the function; the generation is checked by the
    // caller once the figures are back.
    const CaptureSettings current = settings();
    const std::shared_ptr<ModelService> models = m_models ? m_models : ref().read(modelServiceProvider);
    auto reading = DeviceStats::read();
    const std::optional<DeviceStatsSnapshot> last = co_await std::move(reading);

    const std::optional<double> lastTemperature = last ? last->batteryTemperatureC : std::nullopt;
    // The maximum only ever rises: 31.0 followed by a last reading of 33.5 gives 33.5, while a
    // missing reading leaves it alone.
    if (lastTemperature && (!m_maxBatteryTempC || *lastTemperature > *m_maxBatteryTempC))
        m_maxBatteryTempC = lastTemperature;
    // When the device gives no level now, the last one noted during the capture stands in for it.
    const std::optional<int> endBattery = last && last->batteryLevel ? last->batteryLevel : m_lastBattery;

    CaptureStats stats;
    stats.asrModel = enumName(current.asrModel);
    stats.formatModel = models->llmLabel();
    stats.asrBackend = backendName(models->asrUseGpu());
    stats.formatBackend = backendName(models->llmUseGpu());
    stats.segmentTargetSeconds = current.segmentSeconds;
    stats.audioSeconds = double(m_bytesRecorded) / kPcmBytesPerSecond;
    stats.segmentCount = m_chunkMs.size();
    stats.transcriptionMs = 0;
    for (const qint64 ms : std::as_const(m_chunkMs))
        stats.transcriptionMs += ms;
    stats.chunkMs = m_chunkMs;
    stats.tailDrainMs = tailDrainMs;
    stats.structureMs = structureMs;
    stats.summarizeMs = summarizeMs;
    stats.transcriptChars = transcript.size();
    stats.outputChars = structured.size() + summary.title.size();
    for (const QString &line : std::as_const(summary.lines))
        stats.outputChars += line.size();
    stats.uploadBytes = 0;
    stats.uploadMs = 0;
    stats.prepMs = m_prepMs;
    stats.totalMs = m_postRecordWatch.elapsedMs();
    // From 80 to 74 percent counts as 6. A level that rose, as on a charger, or a missing reading
    // leaves the field unset rather than negative.
    if (m_startBattery && endBattery && *m_startBattery >= *endBattery)
        stats.batteryConsumedPct = *m_startBattery - *endBattery;
    stats.maxBatteryTempC = m_maxBatteryTempC;
    if (m_startStats) {
        stats.deviceModel = m_startStats->deviceModel;
        stats.androidVersion = m_startStats->osVersion;
    }
    if (peakMemoryBytes >= 1)
        stats.peakMemoryBytes = peakMemoryBytes;
    co_return stats;
}

} // namespace orvane
