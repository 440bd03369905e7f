/*
 * Turns one stream event into a callback, a stop signal or an exception. The data is parsed before
 * the name is looked at, so an event with unusable data is dropped even when it is named done or
 * error. Absent and null members get defaults from the response readers.
 */
#include "core/sync/pro_events.h"

#include "core/sync/response_reader.h"
#include "core/sync/sync_api_exceptions.h"

namespace orvane {

ProDone proDoneFrom(const Json &data)
{
    ProDone done;
    done.altMarkdown = response::optionalString(data, "altMarkdown");
    // Absent and empty differ here: without the member the struct's "prose" stays, while an empty
    // string replaces it.
    if (const auto style = response::maybeString(data, "altStyle"))
        done.altStyle = *style;
    done.limitSeconds = response::optionalInteger(data, "limitSeconds", 0);
    const auto stats = data.find("stats");
    // Statistics of another kind are dropped and do not throw, so they cannot cost the caller the
    // rest of the result.
    if (stats != data.end() && stats->is_object())
        done.stats = *stats;
    done.summary = response::optionalString(data, "summary");
    done.usedSeconds = response::optionalInteger(data, "usedSeconds", 0);
    return done;
}

bool dispatchProEvent(const SseEvent &event, const ProEventHandlers &handlers)
{
    const QByteArray bytes = event.data.toUtf8();
    const Json data = Json::parse(bytes.cbegin(), bytes.cend(), nullptr, false);
    if (data.is_discarded() || !data.is_object())
        return false;

    if (event.name == u"transcript") {
        if (handlers.onTranscript)
            handlers.onTranscript(response::optionalString(data, "text"));
    } else if (event.name == u"transcript.chunk") {
        if (handlers.onTranscriptChunk) {
            handlers.onTranscriptChunk(response::optionalInteger(data, "index", 0),
                                       response::optionalInteger(data, "total", 0),
                                       response::optionalString(data, "text"));
        }
    } else if (event.name == u"token") {
        if (handlers.onToken)
            handlers.onToken(response::optionalString(data, "text"));
    } else if (event.name == u"status") {
        if (handlers.onStatus)
            handlers.onStatus(response::optionalString(data, "stage"));
    } else if (event.name == u"done") {
        // Built even when no handler is set, so a member of the wrong type throws in both cases.
        const ProDone done = proDoneFrom(data);
        if (handlers.onDone)
            handlers.onDone(done);
        return true;
    } else if (event.name == u"error") {
        throw SyncApiException(502, response::maybeString(data, "error").value_or(QStringLiteral("processing failed")));
    }
    return false;
}

} // namespace orvane
