#pragma once

// A minimal HTTP/1.1 server on 127.0.0.1 that runs on the test's own event loop. It records each
// request as it came over the wire (header order included) and answers with exactly the status
// line, headers and body it was given, so tests can send custom reason phrases, HTML pages,
// empty bodies or a dropped connection.

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QTcpServer>

#include <functional>

namespace orvane::test {

/// One request as received.
struct RawRequest {
    QByteArray method;
    /// Path and query as sent, e.g. "/orvane/sync/pull?after=3".
    QByteArray target;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;

    /// The value of the first header named `name` (case-insensitive); null when absent.
    QByteArray header(const QByteArray &name) const;
    /// The header names in the order received, lower-cased.
    QList<QByteArray> headerNames() const;
};

/// One canned answer.
struct RawResponse {
    int status = 200;
    QByteArray reason = "OK";
    QByteArray contentType = "application/json";
    QByteArray body;
    /// Close the connection without answering (a transport failure for the client).
    bool drop = false;
    /// Never answer and keep the connection open (a request left in flight).
    bool hold = false;
    /// Send no Content-Length: the body ends when the connection closes.
    bool noLength = false;
};

class RawHttpServer : public QObject
{
public:
    RawHttpServer();

    /// "http://127.0.0.1:<port>/orvane"
    QString baseUrl() const;
    /// "http://127.0.0.1:<port>"
    QString origin() const;
    /// Answers `method` on `path` (without the query) with `response`; unknown routes get a 404
    /// with an empty body.
    void answer(const QByteArray &method, const QByteArray &path, RawResponse response);
    /// Calls `handler` with each request as it arrives, before its route is looked up, so that it
    /// can change the answer (a sequence of answers) or act in the middle of an exchange.
    void setOnRequest(std::function<void(const RawRequest &)> handler) { m_onRequest = std::move(handler); }
    /// How many requests of `method` on `path` (without the query) arrived.
    int count(const QByteArray &method, const QByteArray &path) const;
    /// The requests received so far, oldest first.
    const QList<RawRequest> &requests() const { return m_requests; }
    /// The last request; fails the test when there is none.
    RawRequest last() const;

private:
    void serve(QTcpSocket *socket);

    QTcpServer m_server;
    QMap<QByteArray, RawResponse> m_routes;
    QList<RawRequest> m_requests;
    std::function<void(const RawRequest &)> m_onRequest;
};

} // namespace orvane::test
