// The cloud-processing calls of SyncApi: two event streams and two small queries.

#include "core/pipeline/reply_activity.h"
#include "core/sync/multipart_form.h"
#include "core/sync/pro_events.h"
#include "core/sync/response_reader.h"
#include "core/sync/sse_parser.h"
#include "core/sync/sync_api.h"
#include "core/sync/sync_api_exceptions.h"

#include <QFile>
#include <QHttpMultiPart>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <memory>

namespace orvane {

using namespace Qt::Literals::StringLiterals;

namespace {

// Read the stream in bounded pieces, and let slow callbacks hold the network back.
constexpr qint64 kStreamReadBytes = 64 * 1024;
// Qt stops reading from the socket while this much is waiting unread, so a slow handler cannot
// make the buffer grow without limit. A full buffer is drained in 16 pieces of 64 KiB.
constexpr qint64 kStreamBufferBytes = 1024 * 1024;

// Ends a stream request however it ends: the token forgets the client and the client is closed,
// which aborts whatever is left of the answer.
class StreamRelease
{
public:
    StreamRelease(ProCancelToken token, std::shared_ptr<ProStreamClient> client)
        : m_token(std::move(token))
        , m_client(std::move(client))
    {
    }
    ~StreamRelease()
    {
        // The token is unbound before the close, so a cancel that comes later no longer reaches
        // the client of an ended request.
        m_token._unbind();
        m_client->close();
    }
    // A copy would release the same request twice, the first time while it might still be running.
    StreamRelease(const StreamRelease &) = delete;
    StreamRelease &operator=(const StreamRelease &) = delete;

private:
    ProCancelToken m_token;
    std::shared_ptr<ProStreamClient> m_client;
};

// A missing member, or one that is not an object, gives an empty line instead of failing the whole
// estimate.
ProEstimateLine estimateLine(const Json &json, const char *name)
{
    const auto found = json.find(name);
    if (found == json.end() || !found->is_object())
        return {};
    return ProEstimateLine{
        .interceptMs = response::optionalReal(*found, "interceptMs"),
        .slopePerByte = response::optionalReal(*found, "slopePerByte"),
        .sampleCount = response::optionalInteger(*found, "sampleCount", 0),
    };
}

} // namespace

QCoro::Task<void> SyncApi::processProTranscribe(QString token, QString filePath, QString mode, bool diarize,
                                                qint64 durationMs, ProCancelToken cancel,
                                                ProTranscribeHandlers handlers)
{
    QNetworkRequest request = _authHeaders(_url(u"/pro/transcribe"_s), token);
    // Setting this header by hand also turns off Qt's automatic decompression; it asks for a plain
    // body that can be parsed piece by piece as it arrives.
    request.setRawHeader("Accept-Encoding", "identity");
    // Called by _sendAndConsumeSse once its client is bound, so the file is opened only then and a
    // failed open goes through the same release as any other end.
    auto send = [request, filePath, mode, diarize, durationMs](QNetworkAccessManager &client) {
        auto multipart = std::make_unique<QHttpMultiPart>(QHttpMultiPart::FormDataType);
        multipart->append(textPart("mode", mode));
        multipart->append(textPart("diarize", diarize ? u"true"_s : u"false"_s));
        multipart->append(textPart("durationMs", QString::number(durationMs)));
        // As a child of the multipart the file shares its lifetime: a failed open destroys both
        // through the unique_ptr, and a started upload keeps both.
        auto *file = new QFile(filePath, multipart.get());
        if (!file->open(QIODevice::ReadOnly))
            throw SyncFileException(u"Could not read "_s + filePath + u": "_s + file->errorString());
        QHttpPart audio = filePart("audio", lastPathSegment(filePath));
        audio.setBodyDevice(file);
        multipart->append(audio);
        QNetworkReply *reply = client.post(request, multipart.get());
        // post() does not take ownership, yet Qt reads the multipart and its file until the upload
        // ends. Parenting it to the reply keeps it long enough, and the unique_ptr lets go only
        // after post() has returned.
        multipart.release()->setParent(reply);
        return reply;
    };
    auto streaming = _sendAndConsumeSse(send, std::move(cancel), ProEventHandlers::of(std::move(handlers)));
    co_await streaming;
}

QCoro::Task<void> SyncApi::processProStructure(QString token, QString text, QString style, QString proseStrength,
                                               bool summaryOnly, ProCancelToken cancel,
                                               ProStructureHandlers handlers)
{
    QNetworkRequest request = _authHeaders(_url(u"/pro/structure"_s), token);
    request.setRawHeader("Content-Type", "application/json");
    request.setRawHeader("Accept-Encoding", "identity");
    Json body = Json::object();
    body["text"] = text.toStdString();
    body["style"] = style.toStdString();
    body["proseStrength"] = proseStrength.toStdString();
    body["summaryOnly"] = summaryOnly;
    const QByteArray bytes = QByteArray::fromStdString(body.dump());
    auto send = [request, bytes](QNetworkAccessManager &client) { return client.post(request, bytes); };
    auto streaming = _sendAndConsumeSse(send, std::move(cancel), ProEventHandlers::of(std::move(handlers)));
    co_await streaming;
}

// Runs one stream from sending to release for both processing calls; they differ only in `send`
// and in the handlers. The client and the handlers live in this coroutine's frame until
// _consumeSse has ended, which is why that method may take them by reference.
QCoro::Task<void> SyncApi::_sendAndConsumeSse(StreamSender send, ProCancelToken cancel, ProEventHandlers handlers)
{
    if (m_closed)
        throw SyncApiException(0, u"network error: the HTTP client is closed"_s);
    // A client of its own, so that cancelling this request never disturbs any other.
    auto client = std::make_shared<ProStreamClient>();
    // Stands before the bind and the send, so that an exception from either, such as a file that
    // cannot be opened, still unbinds the token and closes the client.
    const StreamRelease release(cancel, client);
    cancel._bind(client);
    QNetworkReply *reply = send(client->manager());
    reply->setReadBufferSize(kStreamBufferBytes);
    if (handlers.onUploadProgress) {
        // Qt repeats the last figure when the upload ends; each chunk is reported once.
        auto reported = std::make_shared<qint64>(0);
        // With the reply as context the connection ends when the reply is destroyed. The counter
        // sits behind a shared_ptr because a lambda that is not mutable cannot change its own
        // captures.
        QObject::connect(reply, &QNetworkReply::uploadProgress, reply,
                         [progress = handlers.onUploadProgress, reported](qint64 sent, qint64 total) {
                             // Figures of 0, 40, 100 and 100 out of 100 reach the handler as 40
                             // and 100. An unknown total, which Qt gives as -1, is dropped, so the
                             // handler can divide by `total`.
                             if (sent <= *reported || total <= 0)
                                 return;
                             *reported = sent;
                             progress(sent, total);
                         });
    }
    auto consuming = _consumeSse(reply, *client, handlers);
    co_await consuming;
}

// Works in three stages: wait for the status, turn a status from 400 up into an exception with the
// body's error, else feed the body to the parser and dispatch its events.
QCoro::Task<void> SyncApi::_consumeSse(QNetworkReply *reply, const ProStreamClient &client,
                                       const ProEventHandlers &handlers)
{
    // Until the status line arrives the request is still being sent: a failure then is a
    // transport failure, a cancel during the upload included.
    while (!reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid()) {
        if (reply->isFinished())
            throw SyncApiException(0, u"network error: "_s + reply->errorString());
        ReplyActivity activity(reply);
        co_await activity;
    }
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status >= 400) {
        QByteArray body;
        // Reading comes before the finished check, so that bytes which arrived together with the
        // end are kept. If the connection breaks here, the caller still gets the HTTP status with
        // whatever was read.
        for (;;) {
            body += reply->readAll();
            if (reply->isFinished())
                break;
            ReplyActivity activity(reply);
            co_await activity;
        }
        throw SyncApiException(status, _errorFromBody(body));
    }

    SseParser parser;
    for (;;) {
        // Once the token closed the client nothing more is delivered, also when the rest of the
        // answer had already arrived.
        if (client.isClosed())
            throw ProStreamException(u"The processing stream was closed"_s);
        const QByteArray chunk = reply->read(kStreamReadBytes);
        if (!chunk.isEmpty()) {
            parser.feed(chunk);
            while (const auto event = parser.next()) {
                // True ends the call at once, without waiting for the service to close the
                // connection; the release in _sendAndConsumeSse then closes it.
                if (dispatchProEvent(*event, handlers))
                    co_return;
                // A handler may cancel from inside its callback, so this is checked after each
                // event and not only once per chunk.
                if (client.isClosed())
                    throw ProStreamException(u"The processing stream was closed"_s);
            }
            // Reads on before looking at the end of the reply, so events already received are
            // delivered before a break is reported. With 150 KiB left, the rounds take 64, 64 and
            // 22 KiB, and only the empty read after them goes further.
            continue;
        }
        if (reply->isFinished()) {
            if (reply->error() != QNetworkReply::NoError)
                throw ProStreamException(u"The processing stream broke off: "_s + reply->errorString());
            // No event is taken from the parser after this, so a stream that ends without a final
            // event completes normally.
            parser.finish();
            co_return;
        }
        ReplyActivity activity(reply);
        co_await activity;
    }
}

QCoro::Task<ProEstimate> SyncApi::getProEstimate(QString token)
{
    auto sending = _get(u"/pro/estimate"_s, token);
    const Json json = co_await sending;
    co_return ProEstimate{
        .prep = estimateLine(json, "prep"),
        .speed = estimateLine(json, "speed"),
        .accuracy = estimateLine(json, "accuracy"),
    };
}

QCoro::Task<ProUsage> SyncApi::getProUsage(QString token)
{
    auto sending = _get(u"/pro/usage"_s, token);
    const Json json = co_await sending;
    // A member the service left out looks the same to the caller as a real 0.
    co_return ProUsage{
        .usedSeconds = response::optionalInteger(json, "usedSeconds", 0),
        .limitSeconds = response::optionalInteger(json, "limitSeconds", 0),
    };
}

} // namespace orvane
