#pragma once

// A model store on 127.0.0.1 for the tests: each path answers with a configured status and body,
// optionally in delayed pieces, with or without a content length.

#include <QByteArray>
#include <QString>

#include <memory>

namespace orvane::test {

/// How one path answers.
struct StoreRoute {
    int status = 200;
    QByteArray body;
    /// false: chunked transfer, no Content-Length.
    bool contentLength = true;
    /// The body is sent in this many pieces, with `pieceDelayMs` between them.
    int pieces = 1;
    int pieceDelayMs = 0;
    /// Close the connection after this many pieces (a broken transfer); -1 sends everything.
    int breakAfterPieces = -1;
    /// The piece of this index waits until release() is called for the path: a transfer paused
    /// at a known point, whatever the machine's speed. -1 never waits.
    int holdBeforePiece = -1;
};

class ModelStoreServer
{
public:
    /// Starts listening on a free port of 127.0.0.1.
    ModelStoreServer();
    ~ModelStoreServer();

    /// "http://127.0.0.1:<port>"
    QString baseUrl() const;
    /// Answers GET `path` (e.g. "/models/a.bin") as `route`; unknown paths answer 404.
    void set(const QString &path, StoreRoute route);
    /// How many requests `path` has received.
    int hits(const QString &path) const;
    /// Lets the transfers of `path` go on past their held piece.
    void release(const QString &path);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace orvane::test
