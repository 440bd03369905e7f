/*
 * Turns a transcript into a styled note and a summary with the language model, across two threads.
 * The request's thread queues the job on the Qt event loop, then blocks on the channel and passes
 * each piece to the client. On the loop's thread the coroutines fetch the shared model, stream the
 * note chunk by chunk and then make the summary. The channel is the only link between the two
 * sides: pieces and the final event go one way, cancellation the other. The request's side leaves
 * its loop only on a finished or failed event, so each job has to end with one.
 */
#include "model_pro_engine.h"

#include "service_log.h"
#include "structure_channel.h"

#include "core/app/prompt_settings.h"
#include "core/data/notes/note_style.h"
#include "core/pipeline/gemma_service.h"
#include "core/pipeline/llm_catalog.h"
#include "core/pipeline/prompts.h"
#include "core/pipeline/text_chunker.h"
#include "core/pipeline/text_sanitizer.h"
#include "platform/async/shared_operation.h"
#include "platform/llm/llama_runtime.h"
#include "platform/llm/llm_runtime_exception.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace orvane::server {

namespace {

/// The summary as the app's summary prompt asks for it: a title line, then one "- " line per point.
std::string summaryText(const SummaryResult &summary)
{
    QStringList lines;
    if (!summary.title.isEmpty())
        lines.append(summary.title);
    for (const QString &point : summary.lines)
        lines.append(QStringLiteral("- ") + point);
    return lines.join(u'\n').toStdString();
}

/// Asks `model` for `prompt` in a conversation of its own and hands each piece of the reply to
/// `channel` until the request's side gives up. Answers the whole reply.
QCoro::Task<QString> streamReply(std::shared_ptr<LlmInferenceModel> model, QString prompt,
                                 std::shared_ptr<StructureChannel> channel)
{
    // The sampling of the app's first attempt.
    auto opening = model->openConversation(LlmSampling{});
    const std::shared_ptr<LlmConversation> conversation = co_await opening;
    QString reply;
    // The error is kept rather than handled on the spot, because a coroutine may not co_await
    // inside a catch handler and the conversation still has to be closed.
    std::exception_ptr error;
    try {
        auto querying = conversation->addQuery(prompt);
        co_await querying;
        auto streaming = conversation->streamResponse([&](const QString &piece) {
            // The piece that finds the job cancelled is neither kept nor forwarded, so the reply
            // holds just what the channel was given.
            if (channel->cancelled()) {
                // Ends the reply at the next token; the stop itself completes at once.
                auto stopping = conversation->stop();
                return;
            }
            reply += piece;
            channel->piece(piece.toStdString());
        });
        co_await streaming;
    } catch (...) {
        error = std::current_exception();
    }
    // Closed whatever happened; the first error is the one passed on.
    try {
        auto closing = conversation->close();
        co_await closing;
    } catch (...) {
        // A failure to close must not hide the error that came before it, which says more about
        // the cause.
        if (!error)
            error = std::current_exception();
    }
    if (error)
        std::rethrow_exception(error);
    co_return reply;
}

} // namespace

QCoro::Task<void> ModelProEngine::loadLanguageModel()
{
    const LlmSpec spec = llmSpec(resolveLlm(std::nullopt));
    // The runtime outlives a failed load, so a later attempt reuses it.
    if (!m_runtime)
        m_runtime = std::make_unique<LlamaRuntime>(m_threads);
    auto installing = m_runtime->install(spec.modelType, spec.fileType, modelPath(spec.fileName));
    co_await installing;
    // m_model is set by the last step, so a failure anywhere before leaves it null and
    // languageModel() can start over.
    auto opening = m_runtime->activeModel(spec.contextTokens, PreferredBackend::cpu);
    m_model = co_await opening;
}

QCoro::Task<std::shared_ptr<LlmInferenceModel>> ModelProEngine::languageModel()
{
    // A load that is still running is neither failed nor finished, so a second job skips this
    // block and waits below for the same one.
    if (!m_model && (!m_modelLoad || m_modelLoad->failed())) {
        auto load = std::make_shared<SharedOperation>();
        // Stored before the load starts, so that a job arriving while it is suspended finds it and
        // does not begin a second load.
        m_modelLoad = load;
        SharedOperation::run(load, loadLanguageModel());
    }
    if (!m_model) {
        auto waiting = SharedOperation::wait(m_modelLoad);
        co_await waiting;
    }
    co_return std::shared_ptr<LlmInferenceModel>(m_model);
}

QCoro::Task<void> ModelProEngine::structureOnLoop(StructureJob job, std::shared_ptr<StructureChannel> channel)
{
    try {
        auto loading = languageModel();
        const std::shared_ptr<LlmInferenceModel> model = co_await loading;
        const LlmSpec spec = llmSpec(resolveLlm(std::nullopt));
        // The same character budget, taken from the model's context size, bounds the note's chunks
        // and is handed to the summarizer.
        const int budget = shapingCharBudget(spec.contextTokens);
        const QString text = QString::fromStdString(job.text);
        StructureOutcome outcome;
        outcome.model = spec.label.toStdString();

        if (!job.summaryOnly) {
            // A transcript longer than one request is structured chunk by chunk, as on the device.
            const NoteStyle style = noteStyleFromName(QString::fromStdString(job.style));
            const QStringList chunks = chunkText(text, budget);
            QStringList done;
            for (const QString &chunk : chunks) {
                if (channel->cancelled())
                    break;
                // Sent between chunks only, to match the join below: three chunks give two
                // blank-line separators both in the stream and in the finished markdown.
                if (!done.isEmpty())
                    channel->piece("\n\n");
                auto streaming = streamReply(model,
                                             buildStructurePrompt(chunk, style, defaultPrompt(PromptKind::outline),
                                                                  defaultPrompt(PromptKind::prose)),
                                             channel);
                done.append(co_await streaming);
            }
            outcome.markdown = done.join(QStringLiteral("\n\n")).toStdString();
        }
        // The summary is made from the original transcript, not from the note, so it works the
        // same when summaryOnly left the markdown empty.
        if (!channel->cancelled()) {
            GemmaService summarizer(model, budget, sanitizeGeneratedText);
            auto summarizing = summarizer.summarize(text, defaultPrompt(PromptKind::summary));
            const SummaryResult summary = co_await summarizing;
            outcome.summary = summaryText(summary);
        }
        // Reached after a cancellation too, with whatever was made so far: the request's thread is
        // still waiting for an event that ends its loop.
        channel->finish(std::move(outcome));
    } catch (const LlmRuntimeException &error) {
        channel->fail(error.message().toStdString());
    } catch (const std::exception &error) {
        channel->fail(error.what());
    }
}

std::optional<StructureOutcome> ModelProEngine::structure(const StructureJob &job,
                                                          const std::function<bool(const std::string &)> &onPiece)
{
    // Shared by both threads, so the channel lives until the later of the two lets go of it.
    auto channel = std::make_shared<StructureChannel>();
    QCoreApplication *loop = QCoreApplication::instance();
    if (!loop)
        throw ProcessingError("The language model is not running.");
    // The job is captured by value and copied again into the coroutine, which goes on after this
    // lambda has returned and its captures are gone.
    QMetaObject::invokeMethod(
        loop,
        [this, job, channel] {
            // Runs on by itself; it ends the channel whatever happens.
            auto running = structureOnLoop(job, channel);
        },
        Qt::QueuedConnection);

    bool clientLeft = false;
    while (true) {
        StructureChannel::Event event = channel->next();
        switch (event.kind) {
        case StructureChannel::Event::Kind::Piece:
            // After the client has left, onPiece is not called again, but events are still drained
            // until the job ends.
            if (!clientLeft && !onPiece(event.text)) {
                clientLeft = true;
                channel->cancel();
            }
            break;
        case StructureChannel::Event::Kind::Finished:
            // A job may finish although the client left midway; its outcome is then dropped.
            if (clientLeft)
                return std::nullopt;
            return std::move(event.outcome);
        case StructureChannel::Event::Kind::Failed:
            // The engine's own message goes to the log alone; the caller gets a fixed text.
            logLine("pro.structure-failed " + event.text);
            if (clientLeft)
                return std::nullopt;
            throw ProcessingError("The language model could not structure the text.");
        }
    }
}

} // namespace orvane::server
