/*
 * Runs an HTTP server on its own thread that answers GET requests from a table of routes and can
 * delay, hold or break off a body part-way. Each request is counted and its route copied under the
 * mutex; sending happens without the lock, so a test can change routes or release a held piece
 * meanwhile. Plain routes go out in one response, the others through a provider that turns the
 * byte offset back into a piece index. Destruction wakes held transfers before it stops the server
 * and joins the thread.
 */
#include "model_store_server.h"

#include <httplib.h>

#include <QMap>
#include <QSet>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace orvane::test {

// The mutex guards routes, hits, released and stopping. The port is set in the constructor before
// the listening thread starts and does not change afterwards.
struct ModelStoreServer::Impl {
    httplib::Server server;
    std::thread thread;
    int port = 0;
    mutable std::mutex mutex;
    QMap<QString, StoreRoute> routes;
    QMap<QString, int> hits;
    // Paths are not taken out again: once released, a path no longer holds later transfers either.
    QSet<QString> released;
    bool stopping = false;
    std::condition_variable releasedChanged;

    // Blocks until `path` is released or the server stops.
    void waitForRelease(const QString &path)
    {
        std::unique_lock lock(mutex);
        // The condition is checked before sleeping, so a release() that came before the transfer
        // reached its held piece is not lost.
        releasedChanged.wait(lock, [&] { return stopping || released.contains(path); });
    }
};

namespace {
// The byte range of piece `index` of a body cut into `pieces` parts.
std::pair<qsizetype, qsizetype> pieceRange(const StoreRoute &route, int index)
{
    // Multiplying before dividing spreads the remainder and leaves no gaps: 10 bytes in 3 pieces
    // give 0-3, 3-6 and 6-10.
    const qsizetype size = route.body.size();
    const qsizetype begin = size * index / route.pieces;
    const qsizetype end = size * (index + 1) / route.pieces;
    return {begin, end};
}

int pieceAt(const StoreRoute &route, size_t offset)
{
    // Finds the piece that starts at the offset, since whole pieces are written each time. With 10
    // bytes in 3 pieces, offset 6 gives piece 2, and offset 10 gives 3, meaning that everything
    // was sent.
    for (int i = 0; i < route.pieces; ++i) {
        if (pieceRange(route, i).first >= qsizetype(offset))
            return i;
    }
    return route.pieces;
}

bool sendPiece(const StoreRoute &route, size_t offset, httplib::DataSink &sink, const std::function<void()> &hold)
{
    const int index = pieceAt(route, offset);
    // Returning false makes httplib abandon the response. With breakAfterPieces at 2, pieces 0 and
    // 1 go out and the transfer breaks at index 2.
    if (index >= route.pieces || index == route.breakAfterPieces)
        return false;
    if (index == route.holdBeforePiece)
        hold();
    // The delay lies between pieces, so the first goes out at once: 4 pieces at 50 ms wait three
    // times, 150 ms in all.
    if (index > 0 && route.pieceDelayMs > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(route.pieceDelayMs));
    const auto [begin, end] = pieceRange(route, index);
    return sink.write(route.body.constData() + begin, size_t(end - begin));
}
} // namespace

ModelStoreServer::ModelStoreServer()
    : d(std::make_unique<Impl>())
{
    d->server.Get(".*", [this](const httplib::Request &request, httplib::Response &response) {
        StoreRoute route;
        {
            std::lock_guard lock(d->mutex);
            const QString path = QString::fromStdString(request.path);
            // Counted before the lookup, so requests for unknown paths show up in hits() as well.
            d->hits[path] += 1;
            if (!d->routes.contains(path)) {
                response.status = 404;
                response.set_content("not found", "text/plain");
                return;
            }
            // The transfer works on its own copy, so a later set() affects new requests only.
            route = d->routes.value(path);
        }
        response.status = route.status;
        const std::function<void()> hold = [this, path = QString::fromStdString(request.path)] {
            d->waitForRelease(path);
        };
        if (route.pieces <= 1 && route.contentLength && route.breakAfterPieces < 0 && route.holdBeforePiece < 0) {
            response.set_content(route.body.toStdString(), "application/octet-stream");
            return;
        }
        // pieceRange() divides by this number, so a route with 0 pieces has to become 1 here.
        route.pieces = std::max(route.pieces, 1);
        if (route.contentLength) {
            response.set_content_provider(
                size_t(route.body.size()), "application/octet-stream",
                [route, hold](size_t offset, size_t, httplib::DataSink &sink) {
                    return sendPiece(route, offset, sink, hold);
                });
        } else {
            response.set_chunked_content_provider(
                "application/octet-stream", [route, hold](size_t offset, httplib::DataSink &sink) {
                    // Without a content length the end must be signalled with done(); a broken
                    // transfer returns false from sendPiece() instead and never gets that far.
                    if (pieceAt(route, offset) >= route.pieces) {
                        sink.done();
                        return true;
                    }
                    return sendPiece(route, offset, sink, hold);
                });
        }
    });
    // One request per connection, so that stopping never waits for an idle keep-alive.
    d->server.set_keep_alive_max_count(1);
    // Binding happens before the thread starts, so the port is known, and a failure can be thrown
    // from the constructor.
    d->port = d->server.bind_to_any_port("127.0.0.1");
    if (d->port <= 0)
        throw std::runtime_error("the test model store could not bind to 127.0.0.1");
    d->thread = std::thread([this] { d->server.listen_after_bind(); });
    // stop() does nothing before the server runs, and join() would then wait forever.
    while (!d->server.is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

ModelStoreServer::~ModelStoreServer()
{
    {
        // A transfer still held would keep stop() waiting for its connection.
        std::lock_guard lock(d->mutex);
        // Set under the lock so that a waiting transfer cannot miss it between checking its
        // condition and going to sleep.
        d->stopping = true;
    }
    d->releasedChanged.notify_all();
    d->server.stop();
    d->thread.join();
}

QString ModelStoreServer::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(d->port);
}

void ModelStoreServer::set(const QString &path, StoreRoute route)
{
    std::lock_guard lock(d->mutex);
    d->routes.insert(path, std::move(route));
}

int ModelStoreServer::hits(const QString &path) const
{
    std::lock_guard lock(d->mutex);
    return d->hits.value(path);
}

void ModelStoreServer::release(const QString &path)
{
    {
        std::lock_guard lock(d->mutex);
        d->released.insert(path);
    }
    d->releasedChanged.notify_all();
}

} // namespace orvane::test
