/*
 * Logs each navigation call and then hands it to the app's router, so the entry is there before
 * anything reacts to the move.
 */
#include "support/ui/recording_router.h"

namespace orvane::test {

RecordingRouter::RecordingRouter(QString initial)
{
    // Calling the base class by name keeps the starting location out of the log.
    if (initial != u"/")
        AppRouter::go(initial);
}

void RecordingRouter::go(const QString &location, const QVariant &extra)
{
    m_log.append({QStringLiteral("go"), location, extra});
    AppRouter::go(location, extra);
}

void RecordingRouter::push(const QString &location, const QVariant &extra)
{
    m_log.append({QStringLiteral("push"), location, extra});
    AppRouter::push(location, extra);
}

void RecordingRouter::replace(const QString &location, const QVariant &extra)
{
    m_log.append({QStringLiteral("replace"), location, extra});
    AppRouter::replace(location, extra);
}

void RecordingRouter::pop(const QVariant &result)
{
    // The result takes the payload's place, and the empty location makes calls() print "pop"
    // alone.
    m_log.append({QStringLiteral("pop"), QString(), result});
    AppRouter::pop(result);
}

QStringList RecordingRouter::calls() const
{
    QStringList calls;
    for (const Call &call : m_log)
        calls << (call.location.isEmpty() ? call.kind : call.kind + u' ' + call.location);
    return calls;
}

} // namespace orvane::test
