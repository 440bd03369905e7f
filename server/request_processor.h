#pragma once

#include <httplib.h>

namespace orvane::server {

/// cpp-httplib's request handling (parsing, pre-routing, routing, error and exception handlers,
/// answers) without its accept loop: the ConnectionFront accepts connections and reads request
/// heads, then hands each request to processOne() on a worker thread.
class RequestProcessor : public httplib::Server
{
public:
    /// Reads one request from `stream`, runs its handler and writes the answer. False when the
    /// connection must end (a read or write failed, or the answer said so); `clientClosing` tells
    /// that the request asked for the connection to end after it.
    bool processOne(httplib::Stream &stream, bool lastOnConnection, bool &clientClosing)
    {
        return process_request(stream, lastOnConnection, clientClosing, [](httplib::Request &) {});
    }

    /// Marks the service as serving on `listenFd`, or (with -1) as stopping: answers streamed by
    /// a content provider stop at their next chunk once the service stops.
    void setServing(int listenFd) { svr_sock_ = listenFd; }
};

} // namespace orvane::server
