/*
 * Builds the two answer shapes and runs an engine's blocking call on a Qt Concurrent thread, whose
 * future the coroutine awaits.
 */
#include "platform/speech/speech_engine.h"

#include <QCoroFuture>
#include <QtConcurrent/QtConcurrentRun>

namespace orvane {

QVariantMap SpeechEngine::textAnswer(const QString &text)
{
    return {{QString::fromUtf16(kSpeechAnswerText), text}};
}

QVariantMap SpeechEngine::failureAnswer(const QString &message)
{
    return {{QString::fromUtf16(kSpeechAnswerMessage), message}};
}

QCoro::Task<QVariantMap> runSpeechRequest(std::shared_ptr<SpeechEngine> engine, QString modelPath,
                                          SpeechRequest request)
{
    // The future is built in its own statement: g++ 12 destroys temporaries of a co_await
    // expression twice.
    auto future = QtConcurrent::run([engine, modelPath, request]() -> QVariantMap {
        // Exceptions are turned into answers inside the worker, so the future carries a map and
        // the co_await has no engine error to rethrow. The last handler covers thrown types that
        // do not derive from std::exception.
        try {
            return engine->transcribe(modelPath, request);
        } catch (const std::exception &e) {
            return SpeechEngine::failureAnswer(QString::fromUtf8(e.what()));
        } catch (...) {
            return SpeechEngine::failureAnswer(QStringLiteral("The speech engine failed."));
        }
    });
    QVariantMap answer = co_await future;
    co_return answer;
}

} // namespace orvane
