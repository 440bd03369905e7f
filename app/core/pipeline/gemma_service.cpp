/*
 * Runs prompts through the language model and turns the answers into note bodies, summaries and
 * titles. structure(), summarize() and titleFor() build the prompts and go through _track() to
 * _generateRaw(), which opens a new conversation for each attempt and leaves the exchange itself
 * to _attempt(). _track() counts running generations in m_inFlight; haltAndWait() sets m_halted,
 * stops the current m_conversation and waits for that count to reach zero. m_halted is not cleared
 * again, so a halted service starts no further attempt.
 */
#include "core/pipeline/gemma_service.h"

#include "core/pipeline/prompts.h"
#include "core/pipeline/text_chunker.h"
#include "platform/async/completion.h"
#include "platform/text/trim.h"
#include "platform/time/clock.h"

#include <array>
#include <exception>
#include <stdexcept>
#include <utility>

namespace orvane {
namespace {

// The sampling of the three attempts; the second and third also carry the nudge.
constexpr std::array<LlmSampling, 3> kAttempts{{{1, 40, 0.6}, {2, 80, 1.1}, {3, 120, 1.6}}};
constexpr qint64 kPartialIntervalMs = 90;
constexpr int kStructureMinChars = 40;
constexpr qsizetype kTitleSourceChars = 1200;
constexpr qsizetype kFallbackSummaryLines = 5;

const QString kBlankLine = QStringLiteral("\n\n");

} // namespace

GemmaService::GemmaService(std::shared_ptr<LlmInferenceModel> model, int charBudget, TextSanitizer sanitize)
    : m_model(std::move(model))
    , m_charBudget(charBudget)
    , m_sanitize(std::move(sanitize))
{
    if (!m_sanitize)
        throw std::invalid_argument("GemmaService needs the generated-text sanitiser");
}

GemmaService::~GemmaService() = default;

// Counts `work` as running until it ends, by result or by exception, and wakes haltAndWait() when
// the last one ends. The error is held back until the count has dropped; otherwise a failed
// generation would leave the waiter hanging.
QCoro::Task<QString> GemmaService::_track(std::function<QCoro::Task<QString>()> work)
{
    ++m_inFlight;
    QString result;
    std::exception_ptr error;
    try {
        // Named before awaiting: GCC 12 may destroy a co_await expression's temporaries twice. The
        // other awaits below keep to the same form.
        auto running = work();
        result = co_await running;
    } catch (...) {
        error = std::current_exception();
    }
    if (--m_inFlight == 0 && m_idle) {
        const auto idle = std::exchange(m_idle, nullptr);
        idle->complete();
    }
    if (error)
        std::rethrow_exception(error);
    co_return result;
}

QCoro::Task<QString> GemmaService::_generate(QString prompt, int minChars, PartialText onPartial)
{
    return _track([this, prompt = std::move(prompt), minChars, onPartial = std::move(onPartial)] {
        return _generateRaw(prompt, minChars, onPartial);
    });
}

// Tries up to three samplings and returns the first answer of at least minChars characters. With a
// minimum of 40, a 12-character first answer is discarded and the nudge is added to the prompt; if
// all three are short, the third is returned as it is. A halt before anything was asked gives the
// empty text.
QCoro::Task<QString> GemmaService::_generateRaw(QString prompt, int minChars, PartialText onPartial)
{
    QString result;
    for (std::size_t attempt = 0; attempt < kAttempts.size() && !m_halted; ++attempt) {
        auto opening = m_model->openConversation(kAttempts[attempt]);
        const std::shared_ptr<LlmConversation> conversation = co_await opening;
        if (m_halted) {
            // Halted while the conversation opened: nothing was asked yet, so nothing is generated.
            auto closing = conversation->close();
            co_await closing;
            break;
        }
        m_conversation = conversation;
        const QString query = attempt == 0 ? prompt : prompt + kBlankLine + kRetryNudge;

        // Kept for later because C++ allows no co_await inside a catch block, and the conversation
        // must be closed first.
        std::exception_ptr error;
        try {
            auto answered = _attempt(conversation, query, onPartial);
            result = co_await answered;
        } catch (...) {
            error = std::current_exception();
        }
        // The conversation is closed whatever happened; the first error is the one passed on.
        m_conversation.reset();
        try {
            auto closing = conversation->close();
            co_await closing;
        } catch (...) {
            if (!error)
                error = std::current_exception();
        }
        if (error)
            std::rethrow_exception(error);

        if (result.size() >= minChars)
            break;
        // Clears what the short attempt streamed, since another attempt starts its text from
        // nothing.
        if (onPartial)
            onPartial(QString());
    }
    co_return result;
}

QCoro::Task<QString> GemmaService::_attempt(std::shared_ptr<LlmConversation> conversation, QString query,
                                            PartialText onPartial)
{
    auto querying = conversation->addQuery(query);
    co_await querying;

    if (!onPartial) {
        auto whole = conversation->response();
        const QString text = co_await whole;
        co_return m_sanitize(trimWs(text));
    }

    // A monotonic clock: a wall clock set back mid-stream would hold every partial until the end.
    const qint64 startMicros = Clock::current().monotonicMicros();
    // Early enough for the first piece to pass: at 0 ms the gap is 1000, above the 90 needed.
    qint64 lastMs = -1000;
    QString buffer;
    std::exception_ptr error;
    try {
        // Captures locals by reference; they live in this coroutine's frame until the stream ends.
        // Pieces at 0, 50 and 95 ms lead to calls at 0 and 95, the second with the text of all
        // three.
        auto streaming = conversation->streamResponse([&](const QString &piece) {
            if (!piece.isEmpty())
                buffer += piece;
            const qint64 elapsedMs = (Clock::current().monotonicMicros() - startMicros) / 1000;
            if (elapsedMs - lastMs >= kPartialIntervalMs) {
                onPartial(buffer);
                lastMs = elapsedMs;
            }
        });
        co_await streaming;
    } catch (...) {
        error = std::current_exception();
    }
    if (error) {
        // Whatever broke the stream, the runtime must not go on generating into it.
        try {
            auto stopping = conversation->stop();
            co_await stopping;
        } catch (...) {
        }
        std::rethrow_exception(error);
    }
    // Passes on what the interval held back, still unsanitised; the returned text is sanitised.
    onPartial(buffer);
    co_return m_sanitize(trimWs(buffer));
}

QCoro::Task<void> GemmaService::haltAndWait()
{
    m_halted = true;
    // A copy, because _generateRaw() may reset the member while the stop is awaited.
    if (const auto conversation = m_conversation) {
        try {
            auto stopping = conversation->stop();
            co_await stopping;
        } catch (...) {
            // A conversation that cannot stop ends on its own; the wait below covers it.
        }
    }
    // Tested after the stop, as the last generation may have ended meanwhile and nothing would
    // then complete m_idle. Callers that wait together share one Completion.
    if (m_inFlight > 0) {
        if (!m_idle)
            m_idle = std::make_shared<Completion>();
        auto idle = Completion::wait(m_idle);
        co_await idle;
    }
}

QCoro::Task<QString> GemmaService::structure(QString transcript, NoteStyle style, PartialText onPartial,
                                             QString outlinePrompt, QString prosePrompt)
{
    const QStringList chunks = chunkText(transcript, m_charBudget);
    if (chunks.size() < 2) {
        auto generated = _generate(buildStructurePrompt(transcript, style, outlinePrompt, prosePrompt),
                                   kStructureMinChars, std::move(onPartial));
        const QString body = co_await generated;
        co_return body;
    }

    const QString &stylePrompt = style == NoteStyle::prose ? prosePrompt : outlinePrompt;
    QStringList done;
    for (const QString &chunk : chunks) {
        if (m_halted)
            break;
        const QString prompt = stylePrompt + QStringLiteral("\n\nTranscript:\n") + chunk;
        PartialText chunkPartial;
        if (onPartial) {
            // Puts the finished chunks before the streaming one, so the listener gets the whole
            // note so far: with A and B done, it sees A, B and the partial text, with blank lines
            // between.
            chunkPartial = [&onPartial, &done](const QString &partial) {
                QStringList shown = done;
                shown.append(partial);
                onPartial(shown.join(kBlankLine));
            };
        }
        auto generated = _track([this, prompt, chunkPartial] { return _generateRaw(prompt, kStructureMinChars, chunkPartial); });
        const QString out = co_await generated;
        done.append(out);
    }
    co_return done.join(kBlankLine);
}

// A text of two or more chunks is summarised chunk by chunk, then the gathered points are
// summarised once. The first five gathered points are the fallback when they do not fit one
// request or the last summary has no lines.
QCoro::Task<SummaryResult> GemmaService::summarize(QString text, QString summaryPrompt)
{
    const QStringList chunks = chunkText(text, m_charBudget);
    if (chunks.size() < 2) {
        auto generated = _generate(buildSummaryPrompt(text, summaryPrompt), kStructureMinChars);
        const QString answer = co_await generated;
        co_return parseSummary(answer);
    }

    // Map: key points of every chunk; the first chunk title that is not empty.
    QStringList lines;
    QString title;
    for (const QString &chunk : chunks) {
        if (m_halted)
            break;
        const QString prompt = buildSummaryPrompt(chunk, summaryPrompt);
        auto generated = _track([this, prompt] { return _generateRaw(prompt, kStructureMinChars, {}); });
        const QString answer = co_await generated;
        const SummaryResult part = parseSummary(answer);
        lines.append(part.lines);
        if (title.isEmpty())
            title = part.title;
    }
    if (lines.isEmpty())
        co_return SummaryResult{title, {}};

    QStringList bullets;
    // The dashes and line breaks count towards the budget too: points of 20 and 30 characters join
    // to 22 + 1 + 32 = 55.
    for (const QString &line : lines)
        bullets.append(QStringLiteral("- ") + line);
    const QString joined = bullets.join(u'\n');
    // Points that no longer fit one request are not summarised again.
    if (joined.size() > m_charBudget)
        co_return SummaryResult{title, lines.mid(0, kFallbackSummaryLines)};

    // Reduce: one summary of the gathered points.
    auto reducing = _generate(buildSummaryPrompt(joined, summaryPrompt), kStructureMinChars);
    const QString reducedAnswer = co_await reducing;
    const SummaryResult reduced = parseSummary(reducedAnswer);
    // Title and lines fall back separately, so a last summary with lines but no title keeps the
    // first chunk title found.
    co_return SummaryResult{reduced.title.isEmpty() ? title : reduced.title,
                            reduced.lines.isEmpty() ? lines.mid(0, kFallbackSummaryLines) : reduced.lines};
}

QCoro::Task<QString> GemmaService::titleFor(QString text)
{
    const QString source = text.size() > kTitleSourceChars ? text.left(kTitleSourceChars) : text;
    // A minimum of 1 accepts any answer that is not empty, since a good title may be far shorter
    // than 40 characters.
    auto generated = _generate(buildTitlePrompt(source), 1);
    const QString answer = co_await generated;
    co_return conciseTitle(answer);
}

} // namespace orvane
