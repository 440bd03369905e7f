#pragma once

// What each event of a cloud-processing stream means. The data of an event is a JSON object;
// anything else is ignored, and so are event names nobody handles.

#include "core/sync/pro_types.h"
#include "core/sync/sse_parser.h"

namespace orvane {

/// Acts on one event: calls the matching handler (when it is set), or for `error` throws
/// SyncApiException with status 502 and the event's `error` ("processing failed" when absent).
/// Returns true for `done`, after which the stream must not be read any further. A member of the
/// wrong kind is a ResponseTypeException.
bool dispatchProEvent(const SseEvent &event, const ProEventHandlers &handlers);

/// The `done` payload with its defaults.
ProDone proDoneFrom(const Json &data);

} // namespace orvane
