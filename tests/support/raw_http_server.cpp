/*
 * Serves canned HTTP answers on the loopback interface and records the requests it receives, byte
 * for byte in their header values apart from trimmed whitespace. serve() gathers a connection's
 * bytes until head and body are complete, stores the parsed request, calls m_onRequest if set,
 * then answers from m_routes. Tests register routes with answer() and inspect the traffic through
 * count() and last(). Everything runs on Qt signals, so the event loop of the server's thread has
 * to turn for a request to be handled.
 */
#include "support/raw_http_server.h"

#include <QTcpSocket>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

namespace orvane::test {

QByteArray RawRequest::header(const QByteArray &name) const
{
    // The first match wins when a header is repeated. An absent header and one with an empty value
    // both give an empty result.
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

QList<QByteArray> RawRequest::headerNames() const
{
    QList<QByteArray> names;
    for (const auto &header : headers)
        names.append(header.first.toLower());
    return names;
}

RawHttpServer::RawHttpServer()
{
    // Port 0 lets the system pick a free port, so servers running side by side do not collide.
    if (!m_server.listen(QHostAddress::LocalHost, 0))
        throw std::runtime_error("the raw test server could not listen on 127.0.0.1");
    QObject::connect(&m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *socket = m_server.nextPendingConnection())
            serve(socket);
    });
}

QString RawHttpServer::baseUrl() const
{
    // The prefix is part of the path routes are matched on: a request to baseUrl() + "/a" needs
    // answer("GET", "/orvane/a", ...).
    return QStringLiteral("http://127.0.0.1:%1/orvane").arg(m_server.serverPort());
}

QString RawHttpServer::origin() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort());
}

void RawHttpServer::answer(const QByteArray &method, const QByteArray &path, RawResponse response)
{
    // Registering the same method and path again replaces the earlier response. The path goes in
    // without a query, since serve() strips it before the lookup.
    m_routes.insert(method + ' ' + path, std::move(response));
}

int RawHttpServer::count(const QByteArray &method, const QByteArray &path) const
{
    int found = 0;
    for (const RawRequest &request : m_requests) {
        // "/orvane/a?x=1" has its '?' at index 9, so left(9) gives "/orvane/a" and the request
        // counts for that path.
        const qsizetype query = request.target.indexOf('?');
        if (request.method == method && request.target.left(query < 0 ? request.target.size() : query) == path)
            ++found;
    }
    return found;
}

RawRequest RawHttpServer::last() const
{
    if (m_requests.isEmpty()) {
        ADD_FAILURE() << "the raw server received no request";
        return {};
    }
    return m_requests.last();
}

void RawHttpServer::serve(QTcpSocket *socket)
{
    // Shared with the readyRead handler because a request may arrive in several pieces.
    auto buffer = std::make_shared<QByteArray>();
    QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    QObject::connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer] {
        buffer->append(socket->readAll());
        const qsizetype headEnd = buffer->indexOf("\r\n\r\n");
        if (headEnd < 0)
            return;
        RawRequest request;
        const QList<QByteArray> lines = buffer->left(headEnd).split('\n');
        const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
        request.method = requestLine.value(0);
        request.target = requestLine.value(1);
        // Stays 0 without a Content-Length header, so such a request is complete at the blank
        // line.
        qsizetype length = 0;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines[i].trimmed();
            const qsizetype colon = line.indexOf(':');
            if (colon <= 0)
                continue;
            const QByteArray name = line.left(colon).trimmed();
            const QByteArray value = line.mid(colon + 1).trimmed();
            request.headers.append({name, value});
            if (name.compare("Content-Length", Qt::CaseInsensitive) == 0)
                length = value.toLongLong();
        }
        // The 4 is the blank-line terminator: with headEnd 60 and length 10, parsing waits for 74
        // bytes.
        if (buffer->size() < headEnd + 4 + length)
            return;
        request.body = buffer->mid(headEnd + 4, length);
        buffer->clear();
        // One request per connection: later bytes on this socket are not parsed.
        QObject::disconnect(socket, &QTcpSocket::readyRead, this, nullptr);

        const QByteArray path = request.target.left(
            request.target.indexOf('?') < 0 ? request.target.size() : request.target.indexOf('?'));
        // Recorded before the callback and the route lookup, so last() already sees it there, and
        // held, dropped and unrouted requests count too.
        m_requests.append(request);
        if (m_onRequest)
            m_onRequest(request);
        const RawResponse response
            = m_routes.value(request.method + ' ' + path, RawResponse{404, "Not Found", {}, {}});
        // The socket stays open and silent, leaving the client waiting.
        if (response.hold)
            return;
        if (response.drop) {
            socket->abort();
            socket->deleteLater();
            return;
        }
        QByteArray answer
            = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + response.reason + "\r\n";
        if (!response.contentType.isEmpty())
            answer += "Content-Type: " + response.contentType + "\r\n";
        // Without a length the client learns where the body ends from the connection closing.
        if (!response.noLength)
            answer += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
        answer += "Connection: close\r\n\r\n";
        // A 204 or 304 answer has no body, whatever Content-Length says.
        if (response.status != 204 && response.status != 304)
            answer += response.body;
        socket->write(answer);
        // Closes after the pending bytes are written; the disconnected signal then deletes the
        // socket.
        socket->disconnectFromHost();
    });
}

} // namespace orvane::test
