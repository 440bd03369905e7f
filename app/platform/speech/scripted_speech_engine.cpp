/*
 * Logs each request under a mutex, then answers it from the script, or with empty text when there
 * is none.
 */
#include "platform/speech/scripted_speech_engine.h"

namespace orvane {

ScriptedSpeechEngine::ScriptedSpeechEngine(Script script)
    : m_script(std::move(script))
{
}

QVariantMap ScriptedSpeechEngine::transcribe(const QString &modelPath, const SpeechRequest &request)
{
    {
        const std::lock_guard lock(m_mutex);
        m_served.append({modelPath, request});
    }
    // Called after the lock is released, so a blocking script does not hold up served() or other
    // requests.
    return m_script ? m_script(modelPath, request) : textAnswer(QString());
}

QList<ScriptedSpeechEngine::Served> ScriptedSpeechEngine::served() const
{
    const std::lock_guard lock(m_mutex);
    return m_served;
}

} // namespace orvane
