#pragma once

// A speech recogniser behind the whisper.cpp-shaped binding. An engine answers one request with a
// map: "text" holds the recognised text, or, when recognition failed, "message" says why. It is
// called on a background worker, never on the UI thread; an engine serialises its own requests.
//
//   auto task = runSpeechRequest(engine, modelPath, request);
//   const QVariantMap answer = co_await task;   // {"text": "..."} or {"message": "..."}

#include "platform/speech/speech_request.h"

#include <QCoroTask>
#include <QString>
#include <QVariantMap>

#include <memory>

namespace orvane {

/// The key of the recognised text in an answer.
inline constexpr char16_t kSpeechAnswerText[] = u"text";
/// The key of the failure message in an answer without text.
inline constexpr char16_t kSpeechAnswerMessage[] = u"message";

class SpeechEngine
{
public:
    virtual ~SpeechEngine() = default;

    /// Recognises `request.audio` with the model file at `modelPath`, blocking the calling
    /// (worker) thread. Answers {"text": ...} or {"message": ...}; an exception counts as a
    /// failure with its what() as the message.
    virtual QVariantMap transcribe(const QString &modelPath, const SpeechRequest &request) = 0;

    /// An answer holding `text`.
    static QVariantMap textAnswer(const QString &text);
    /// An answer of a failure with `message`.
    static QVariantMap failureAnswer(const QString &message);
};

/// Runs one request on a one-shot background worker and completes on the calling thread with the
/// engine's answer; it never throws. The worker keeps `engine` alive until it is done.
QCoro::Task<QVariantMap> runSpeechRequest(std::shared_ptr<SpeechEngine> engine, QString modelPath,
                                          SpeechRequest request);

} // namespace orvane
