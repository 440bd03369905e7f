#pragma once

// Structures, summarises and titles text with one loaded on-device language model. Every request
// stays within the model's character budget (long texts are cut at sentence ends and handled
// chunk by chunk), an answer that comes back too short is asked again with other sampling and a
// nudge, streamed partial text reaches the capture at most every 90 ms, every answer is
// sanitised, and the service can be halted and awaited when its model is unloaded.
//
// Everything runs on the UI thread. The owner keeps the service alive while any call runs (the
// model service awaits haltAndWait before it drops it).

#include "core/data/notes/note_style.h"
#include "core/pipeline/summary_parse.h"
#include "platform/llm/llm_runtime.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <memory>

namespace orvane {

class Completion;

class GemmaService
{
public:
    /// Receives the text generated so far (the empty text when an attempt is retried).
    using PartialText = std::function<void(const QString &text)>;
    /// Cleans a generated text (the generated-text sanitiser).
    using TextSanitizer = std::function<QString(const QString &text)>;

    /// A service over `model`, whose requests carry at most `charBudget` characters of material;
    /// `sanitize` cleans every answer and must be set.
    GemmaService(std::shared_ptr<LlmInferenceModel> model, int charBudget, TextSanitizer sanitize);
    ~GemmaService();
    GemmaService(const GemmaService &) = delete;
    GemmaService &operator=(const GemmaService &) = delete;

    /// The loaded model.
    std::shared_ptr<LlmInferenceModel> model() const { return m_model; }
    /// The largest text handed to one request.
    int charBudget() const { return m_charBudget; }
    /// Generations running.
    int inFlight() const { return m_inFlight; }
    /// Whether haltAndWait was called.
    bool isHalted() const { return m_halted; }

    /// The transcript as a note body in `style`, as Markdown; `onPartial` (may be empty) sees the
    /// text as it streams. Throws LlmRuntimeException when the runtime fails. After a halt, what
    /// the finished chunks produced.
    QCoro::Task<QString> structure(QString transcript, NoteStyle style, PartialText onPartial, QString outlinePrompt,
                                   QString prosePrompt);
    /// A title and key-point lines for `text`; long texts are summarised chunk by chunk and the
    /// gathered points summarised once more when they fit one request.
    QCoro::Task<SummaryResult> summarize(QString text, QString summaryPrompt);
    /// A concise title for the first 1200 characters of `text` (empty when the model gives none).
    QCoro::Task<QString> titleFor(QString text);
    /// Stops the generation under way, starts no other, and completes when none runs.
    QCoro::Task<void> haltAndWait();

private:
    QCoro::Task<QString> _generate(QString prompt, int minChars = 40, PartialText onPartial = {});
    QCoro::Task<QString> _generateRaw(QString prompt, int minChars, PartialText onPartial);
    QCoro::Task<QString> _track(std::function<QCoro::Task<QString>()> work);
    QCoro::Task<QString> _attempt(std::shared_ptr<LlmConversation> conversation, QString query, PartialText onPartial);

    std::shared_ptr<LlmInferenceModel> m_model;
    int m_charBudget;
    TextSanitizer m_sanitize;
    int m_inFlight = 0;
    std::shared_ptr<Completion> m_idle;
    bool m_halted = false;
    std::shared_ptr<LlmConversation> m_conversation;
};

} // namespace orvane
