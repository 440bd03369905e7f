#pragma once

// A speech engine for tests: answers each request with what a script returns, and records the
// requests it served. The script runs on the request's worker thread, so it may block (to hold a
// recognition open) but must only touch thread-safe state.

#include "platform/speech/speech_engine.h"

#include <QList>

#include <functional>
#include <mutex>

namespace orvane {

class ScriptedSpeechEngine final : public SpeechEngine
{
public:
    /// Answers one request; a thrown exception becomes a failure answer.
    using Script = std::function<QVariantMap(const QString &modelPath, const SpeechRequest &request)>;

    /// One served request.
    struct Served {
        QString modelPath;
        SpeechRequest request;
    };

    /// An engine that answers with `script`; without one every answer is the empty text.
    explicit ScriptedSpeechEngine(Script script = {});

    /// Records the request and answers with the script.
    QVariantMap transcribe(const QString &modelPath, const SpeechRequest &request) override;

    /// The requests served so far, in order.
    QList<Served> served() const;

private:
    Script m_script;
    mutable std::mutex m_mutex;
    QList<Served> m_served;
};

} // namespace orvane
