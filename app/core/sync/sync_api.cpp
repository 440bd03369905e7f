/*
 * Sends the requests of the account service over one Qt network client and turns the answers into
 * typed results or exceptions. A public method builds a JSON body, a query or a form, a helper
 * such as _post() adds the headers and starts the request, and _send(), _sendMultipartJson() or
 * _download() waits for the reply and maps its status. An answer that did not arrive whole becomes
 * a SyncApiException with status 0; a refusal keeps its HTTP status. The request methods are
 * coroutines, so exceptions reach the caller when it awaits the task. After close(), new requests
 * fail in _client().
 */
#include "core/sync/sync_api.h"

#include "core/pipeline/reply_activity.h"
#include "core/sync/crypto/sync_crypto.h"
#include "core/sync/multipart_form.h"
#include "core/sync/response_reader.h"
#include "core/sync/sync_api_exceptions.h"

#include <QCoroNetworkReply>
#include <QBuffer>
#include <QFile>
#include <QHostAddress>
#include <QHttpMultiPart>
#include <QIODevice>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QRegularExpression>
#include <QUrl>

#include <atomic>

namespace orvane {

using namespace Qt::Literals::StringLiterals;

namespace {

// Shared by all clients in the process and sent as X-Orvane-Client with each request; it stays 0
// until loadClientBuild() has stored a build.
std::atomic<qint64> g_clientBuild{0};

// Read a streamed body in bounded pieces, and let a slow sink hold the network back.
constexpr qint64 kDownloadChunkBytes = 256 * 1024;
constexpr qint64 kReplyBufferBytes = 1024 * 1024;

// Deletes the reply from the event loop when the request is over, unless it already went with
// its client: a coroutine frame can outlive the client that made its reply.
class ReplyHandle
{
public:
    // Takes charge of a reply that Qt has already started. Make the handle before the first
    // co_await, so the reply is disposed of on return, on an exception and when the frame is
    // destroyed.
    explicit ReplyHandle(QNetworkReply *reply)
        : m_reply(reply)
    {
    }
    ~ReplyHandle()
    {
        // The pointer clears itself when the client deletes its replies, and then nothing is left
        // to do. A reply still running, as after a failed sink write, is aborted to stop the
        // transfer. deleteLater() is needed because this can run inside one of the reply's own
        // signals.
        if (m_reply) {
            if (m_reply->isRunning())
                m_reply->abort();
            m_reply->deleteLater();
        }
    }
    ReplyHandle(const ReplyHandle &) = delete;
    ReplyHandle &operator=(const ReplyHandle &) = delete;
    QNetworkReply *operator->() const { return m_reply.data(); }
    QNetworkReply *get() const { return m_reply.data(); }

private:
    QPointer<QNetworkReply> m_reply;
};

bool isLoopbackHost(const QString &host)
{
    // The name is compared as text because QHostAddress reads only numeric addresses and looks
    // nothing up. Any other host name gives a null address and so false; the IPv4 and IPv6
    // loopback addresses give true.
    if (host.compare(u"localhost"_s, Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

// Failures of the connection itself. Qt also sets an error for most HTTP statuses of 400 and
// above (400 becomes ProtocolInvalidOperationError); those are answers, not transport failures.
bool isTransportError(QNetworkReply::NetworkError error)
{
    // Qt numbers network-layer errors from 1 to 99. An aborted request is OperationCanceledError,
    // 5, so it counts as a transport failure; a 404 gives ContentNotFoundError, 203, and does not.
    // The two protocol errors named here lie outside that range and are tested by name.
    const int code = int(error);
    return (code > 0 && code < 100) || error == QNetworkReply::ProtocolFailure
        || error == QNetworkReply::ProtocolUnknownError;
}

// The HTTP status, or a SyncApiException with status 0 when no complete answer arrived.
int statusOrTransportFailure(const QNetworkReply &reply)
{
    // Both tests are needed: a connection that breaks after the headers leaves a valid status such
    // as 200 with a cut-off body, and only the error code shows it. Call this once the reply has
    // finished.
    const QVariant status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid() || isTransportError(reply.error()))
        throw SyncApiException(0, u"network error: "_s + reply.errorString());
    return status.toInt();
}

QString reasonPhrase(const QNetworkReply &reply, int status)
{
    const QString phrase = reply.attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
    // A status line may end without a phrase.
    return phrase.isEmpty() ? u"HTTP "_s + QString::number(status) : phrase;
}

bool isSuccess(int status)
{
    return status >= 200 && status <= 299;
}

std::string utf8(const QString &text)
{
    return text.toStdString();
}

QByteArray jsonText(const Json &json)
{
    return QByteArray::fromStdString(json.dump());
}

QByteArray queryValue(const QString &value)
{
    // Encodes the reserved characters, & and = included, so a value cannot end early or start
    // another parameter.
    return QUrl::toPercentEncoding(value);
}

} // namespace

QString accountServiceBaseUrl()
{
    // A build may name another service (the CMake setting ORVANE_ACCOUNT_SERVICE_ORIGIN).
    const QString configured = QStringLiteral(ORVANE_ACCOUNT_SERVICE_ORIGIN);
    return (configured.isEmpty() ? QString::fromUtf16(kAccountServiceOrigin) : configured) + u"/orvane"_s;
}

SyncApi::SyncApi(QString baseUrl)
    : m_client(new QNetworkAccessManager)
{
    // The address is checked once, here, since later requests only join a path to it. A query or
    // fragment would swallow the joined path, and user info would put credentials into the
    // address.
    const QUrl url(baseUrl, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || !url.query().isEmpty()
        || !url.fragment().isEmpty() || !url.userInfo().isEmpty()) {
        throw SyncApiArgumentException(u"Not a usable service address: "_s + baseUrl);
    }
    // Plain http would expose tokens and hashes; it is only for a service on this machine.
    if (scheme != u"https"_s && !(scheme == u"http"_s && isLoopbackHost(url.host())))
        throw SyncApiArgumentException(u"The service address must use https: "_s + baseUrl);
    // Request paths begin with a slash, so trailing ones are cut: a base ending in "/orvane//"
    // becomes "/orvane", and "/auth/login" joins it without a double slash.
    while (baseUrl.endsWith(u'/'))
        baseUrl.chop(1);
    m_baseUrl = baseUrl;
}

SyncApi::~SyncApi()
{
    close();
}

QString SyncApi::baseUrl() const
{
    return m_baseUrl;
}

void SyncApi::close()
{
    // Set before the aborts: a coroutine resumed by one of them may try another request, which
    // _client() must already refuse.
    m_closed = true;
    // Aborting resumes each waiting request, which reports a transport failure.
    const auto replies = m_client->findChildren<QNetworkReply *>();
    // The loop runs over a copied list, so resumed coroutines may change the set of replies. They
    // release theirs with deleteLater(), which keeps these pointers valid until control returns to
    // the event loop.
    for (QNetworkReply *reply : replies) {
        if (reply->isRunning())
            reply->abort();
    }
    // Idle keep-alive connections would otherwise stay open until the client is deleted.
    m_client->clearConnectionCache();
}

qint64 SyncApi::clientBuild()
{
    return g_clientBuild.load();
}

QCoro::Task<void> SyncApi::loadClientBuild(VersionReader reader)
{
    if (!reader)
        reader = platformVersionRecord;
    try {
        auto reading = reader();
        const VersionRecord record = co_await reading;
        g_clientBuild.store(normalizedBuildOf(record));
    } catch (...) {
        // The build number is informative; the previous value serves as well.
    }
}

// Each request takes the client from here, so this is the single check for close(). Status 0
// matches a lost connection, and callers can treat both alike.
QNetworkAccessManager &SyncApi::_client()
{
    if (m_closed)
        throw SyncApiException(0, u"network error: the HTTP client is closed"_s);
    return *m_client;
}

QByteArray SyncApi::_url(const QString &path) const
{
    return QUrl(m_baseUrl + path).toEncoded();
}

QString SyncApi::_itemPath(const QString &prefix, const QString &id)
{
    // The id comes from the service; it must not be able to change the path it lands in.
    static const QRegularExpression pattern(u"\\A[A-Za-z0-9_-]{1,128}\\z"_s);
    // The anchors make the pattern cover the whole id, so an empty one, "a/b" and ".." are refused
    // before a request starts. Percent-encoding changes none of the characters that pass.
    if (!pattern.match(id).hasMatch())
        throw SyncApiArgumentException(u"Not a valid backup id: \""_s + id + u"\""_s);
    return prefix + QString::fromLatin1(QUrl::toPercentEncoding(id));
}

QNetworkRequest SyncApi::_request(const QByteArray &url) const
{
    // The address is encoded already and is read as such; encoding it again would turn the % of a
    // query value into %25.
    QNetworkRequest request(QUrl::fromEncoded(url, QUrl::StrictMode));
    // HTTP/2 answers have no reason phrase, which refusals without an error code report.
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    return request;
}

QNetworkRequest SyncApi::_headers(const QByteArray &url, const std::optional<QString> &token) const
{
    QNetworkRequest request = _request(url);
    request.setRawHeader("Content-Type", "application/json");
    request.setRawHeader("X-Orvane-Client", QByteArray::number(clientBuild()));
    // Calls such as login(), refresh() and recover() pass no token and go out without this header.
    if (token)
        request.setRawHeader("Authorization", "Bearer " + token->toUtf8());
    return request;
}

QNetworkRequest SyncApi::_authHeaders(const QByteArray &url, const QString &token) const
{
    // Used for forms and downloads, so no Content-Type is set: for a form Qt writes the multipart
    // type with its boundary itself. A JSON type set here would take its place, and the service
    // could not split the parts.
    QNetworkRequest request = _request(url);
    request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
    request.setRawHeader("X-Orvane-Client", QByteArray::number(clientBuild()));
    return request;
}

QCoro::Task<Json> SyncApi::_get(QString path, QString token,
                                QList<std::pair<QString, QString>> query)
{
    QByteArray url = _url(path);
    // Names are appended as they stand, so they must need no encoding; only the values are
    // encoded. An `after` of 42 and a device "a b" give "?after=42&excludeDevice=a%20b".
    for (qsizetype i = 0; i < query.size(); ++i) {
        url += (i == 0 ? '?' : '&') + query[i].first.toUtf8() + '=' + queryValue(query[i].second);
    }
    QNetworkReply *reply = _client().get(_headers(url, token));
    auto sending = _send(reply);
    co_return co_await sending;
}

QCoro::Task<Json> SyncApi::_post(QString path, std::optional<Json> body,
                                 std::optional<QString> token)
{
    // Without a body an empty object is sent, which keeps the JSON content type true.
    const QByteArray text = jsonText(body.value_or(Json::object()));
    QNetworkReply *reply = _client().post(_headers(_url(path), token), text);
    auto sending = _send(reply);
    co_return co_await sending;
}

QCoro::Task<Json> SyncApi::_put(Json body, QString token)
{
    QNetworkReply *reply
        = _client().put(_headers(_url(u"/account/settings"_s), token), jsonText(body));
    auto sending = _send(reply);
    co_return co_await sending;
}

QCoro::Task<Json> SyncApi::_delete(QString path, QString token, std::optional<Json> body)
{
    const QNetworkRequest request = _headers(_url(path), token);
    // deleteResource() cannot carry a body, so a DELETE with one goes out as a custom request.
    QNetworkReply *reply = body ? _client().sendCustomRequest(request, "DELETE", jsonText(*body))
                                : _client().deleteResource(request);
    auto sending = _send(reply);
    co_return co_await sending;
}

QCoro::Task<Json> SyncApi::_send(QNetworkReply *raw)
{
    ReplyHandle reply(raw);
    // Resumes when the reply has finished, whether it succeeded or not; the status, error and body
    // read below are final only then.
    co_await raw;
    const int status = statusOrTransportFailure(*reply.get());
    const QByteArray body = reply->readAll();
    if (isSuccess(status))
        co_return response::parseObject(body);
    // Reached for each status outside 200 to 299. The body's own error text comes first; without
    // one, a 404 reports its reason phrase, or "HTTP 404" if it has none.
    throw SyncApiException(
        status, response::errorMember(body).value_or(reasonPhrase(*reply.get(), status)));
}

QCoro::Task<Json> SyncApi::_sendMultipartJson(QNetworkReply *raw)
{
    ReplyHandle reply(raw);
    co_await raw;
    const int status = statusOrTransportFailure(*reply.get());
    const QByteArray body = reply->readAll();
    if (isSuccess(status))
        co_return response::parseObject(body);
    // Unlike _send(), this falls back to the raw body text, not to the reason phrase.
    throw SyncApiException(status, _errorFromBody(body));
}

// Passes the body to `sink` piece by piece. The sink must be open for writing and stay alive until
// the task ends. Pieces written before a failure stay in it, so the caller has to discard them on
// an exception. Without `maxBytes` there is no size limit.
QCoro::Task<void> SyncApi::_download(QNetworkReply *raw, QIODevice *sink, std::optional<qint64> maxBytes)
{
    ReplyHandle reply(raw);
    reply->setReadBufferSize(kReplyBufferBytes);
    QByteArray errorBody;
    qint64 received = 0;
    // Call it only where `maxBytes` is set, since it reads the value. The exception carries the
    // answer's own status, such as 200, not 0.
    const auto refuseTooLarge = [&](int status) {
        reply->abort();
        throw SyncApiException(status, u"the download is larger than %1 bytes"_s.arg(*maxBytes));
    };
    for (;;) {
        // The buffer is tested before the finished state: a reply can finish with bytes still
        // unread, and asking isFinished() first would lose the tail.
        if (reply->bytesAvailable() == 0) {
            if (reply->isFinished())
                break;
            ReplyActivity activity(raw);
            co_await activity;
            continue;
        }
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        // A body that announces more than the limit is refused before any of it is read.
        if (maxBytes && received == 0 && errorBody.isEmpty()) {
            bool known = false;
            // Without a Content-Length `known` stays false, and the running count below enforces
            // the limit alone.
            const qint64 announced = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
            if (known && announced > *maxBytes)
                refuseTooLarge(status.toInt());
        }
        const QByteArray chunk = reply->read(kDownloadChunkBytes);
        // Tested before the chunk is written, so the sink gets no more than the limit: with 100
        // allowed and 60 received, a chunk of 50 is refused and one of 40 passes. The text of a
        // refusal counts too.
        if (maxBytes && received + errorBody.size() + chunk.size() > *maxBytes)
            refuseTooLarge(status.toInt());
        // The body of a refusal is kept for the message and stays out of the sink.
        if (status.isValid() && status.toInt() >= 400) {
            errorBody += chunk;
        } else if (sink->write(chunk) != chunk.size()) {
            throw SyncFileException(u"Could not write the download: "_s + sink->errorString());
        } else {
            received += chunk.size();
        }
    }
    // A connection lost midway leaves the loop just as a complete body does; this check tells them
    // apart.
    const int status = statusOrTransportFailure(*reply.get());
    if (status >= 400)
        throw SyncApiException(status, _errorFromBody(errorBody));
}

QString SyncApi::_errorFromBody(const QByteArray &body)
{
    // Tries the error member, then the whole body as text, which covers answers in another format,
    // and last a fixed phrase for an empty body.
    if (const auto error = response::errorMember(body))
        return *error;
    if (!body.isEmpty())
        return QString::fromUtf8(body);
    return u"request failed"_s;
}

TokenPair SyncApi::_tokenPair(const Json &json)
{
    // Shared by registering, refreshing, changing the password and resetting. Only `token` is read
    // as required, so an answer without the other two still gives a pair.
    return TokenPair{
        .token = response::requireString(json, "token"),
        .refreshToken = response::optionalString(json, "refreshToken"),
        .syncEpoch = response::optionalString(json, "syncEpoch"),
    };
}

BackupUpload SyncApi::_backupUpload(const Json &json)
{
    // A missing size is reported as 0, so 0 does not prove that the backup is empty.
    return BackupUpload{
        .id = response::requireString(json, "id"),
        .size = response::optionalInteger(json, "size", 0),
    };
}

QList<BackupItem> SyncApi::_backupItems(const Json &json)
{
    QList<BackupItem> items;
    // Missing or null `items` means an empty list. This is tested first because requireArray() is
    // for a member that has to be there.
    const auto found = json.find("items");
    if (found == json.end() || found->is_null())
        return items;
    for (const Json &entry : response::requireArray(json, "items")) {
        const Json &item = response::requireObject(entry, "a backup item");
        items.append(BackupItem{
            .id = response::requireString(item, "id"),
            .noteId = response::requireString(item, "noteId"),
            .size = response::optionalInteger(item, "size", 0),
        });
    }
    return items;
}

// Account and tokens.

QCoro::Task<void> SyncApi::startEmailVerification(QString email)
{
    // The answer's content is not used, but the await must stay: it brings a refusal or a lost
    // connection to the caller.
    Json body = Json::object();
    body["email"] = utf8(email);
    auto sending = _post(u"/auth/verify/start"_s, body);
    co_await sending;
}

namespace {
Json accountKeysBody(const AccountKeys &keys)
{
    // Registering and resetting send the same members, so a change here reaches both addresses.
    Json body = Json::object();
    body["email"] = utf8(keys.email);
    body["authHash"] = utf8(keys.authHash);
    body["kdfParamsJson"] = utf8(keys.kdfParamsJson);
    body["protectedDek"] = utf8(keys.protectedDek);
    body["protectedDekRecovery"] = utf8(keys.protectedDekRecovery);
    body["recoveryAuthHash"] = utf8(keys.recoveryAuthHash);
    body["code"] = utf8(keys.code);
    return body;
}
} // namespace

QCoro::Task<TokenPair> SyncApi::registerAccount(AccountKeys keys)
{
    auto sending = _post(u"/auth/register"_s, accountKeysBody(keys));
    const Json json = co_await sending;
    co_return _tokenPair(json);
}

QCoro::Task<LoginResult> SyncApi::login(QString email, QString authHash)
{
    Json body = Json::object();
    body["email"] = utf8(email);
    body["authHash"] = utf8(authHash);
    auto sending = _post(u"/auth/login"_s, body);
    const Json json = co_await sending;
    // Read here and not through _tokenPair(), because a login must also bring kdfParamsJson and
    // both protectedDek members.
    co_return LoginResult{
        .token = response::requireString(json, "token"),
        .kdfParamsJson = response::requireString(json, "kdfParamsJson"),
        .protectedDek = response::requireString(json, "protectedDek"),
        .protectedDekRecovery = response::requireString(json, "protectedDekRecovery"),
        .refreshToken = response::optionalString(json, "refreshToken"),
        .syncEpoch = response::optionalString(json, "syncEpoch"),
    };
}

QCoro::Task<TokenPair> SyncApi::refresh(QString refreshToken)
{
    Json body = Json::object();
    body["refreshToken"] = utf8(refreshToken);
    auto sending = _post(u"/auth/refresh"_s, body);
    const Json json = co_await sending;
    co_return _tokenPair(json);
}

QCoro::Task<TokenPair> SyncApi::changePassword(QString token, QString newAuthHash,
                                               QString newProtectedDek)
{
    Json body = Json::object();
    body["newAuthHash"] = utf8(newAuthHash);
    body["newProtectedDek"] = utf8(newProtectedDek);
    auto sending = _post(u"/auth/password"_s, body, token);
    const Json json = co_await sending;
    co_return _tokenPair(json);
}

QCoro::Task<RecoverResult> SyncApi::recover(QString email, QString recoveryAuthHash)
{
    Json body = Json::object();
    body["email"] = utf8(email);
    body["recoveryAuthHash"] = utf8(recoveryAuthHash);
    auto sending = _post(u"/auth/recover"_s, body);
    const Json json = co_await sending;
    co_return RecoverResult{
        .token = response::requireString(json, "token"),
        .kdfParamsJson = response::requireString(json, "kdfParamsJson"),
        .protectedDekRecovery = response::requireString(json, "protectedDekRecovery"),
        .refreshToken = response::optionalString(json, "refreshToken"),
        .syncEpoch = response::optionalString(json, "syncEpoch"),
    };
}

QCoro::Task<void> SyncApi::updateRecoveryKey(QString token, QString recoveryAuthHash,
                                             QString protectedDekRecovery)
{
    Json body = Json::object();
    body["recoveryAuthHash"] = utf8(recoveryAuthHash);
    body["protectedDekRecovery"] = utf8(protectedDekRecovery);
    auto sending = _post(u"/auth/recovery-key"_s, body, token);
    co_await sending;
}

QCoro::Task<TokenPair> SyncApi::resetAccount(AccountKeys keys)
{
    auto sending = _post(u"/auth/reset"_s, accountKeysBody(keys));
    const Json json = co_await sending;
    co_return _tokenPair(json);
}

QCoro::Task<void> SyncApi::signOut(QString refreshToken)
{
    Json body = Json::object();
    body["refreshToken"] = utf8(refreshToken);
    auto sending = _post(u"/auth/signout"_s, body);
    co_await sending;
}

QCoro::Task<void> SyncApi::deleteAccount(QString token, QString authHash)
{
    // The hash makes this the one DELETE with a body, which takes the custom request branch of
    // _delete().
    Json body = Json::object();
    body["authHash"] = utf8(authHash);
    auto sending = _delete(u"/account"_s, token, body);
    co_await sending;
}

// Changeset sync.

QCoro::Task<qint64> SyncApi::push(QString token, QString deviceId, QString ciphertext,
                                  std::optional<QString> deviceName)
{
    Json body = Json::object();
    body["deviceId"] = utf8(deviceId);
    body["ciphertext"] = utf8(ciphertext);
    if (deviceName)
        body["deviceName"] = utf8(*deviceName);
    auto sending = _post(u"/sync/push"_s, body, token);
    const Json json = co_await sending;
    co_return response::requireInteger(json, "cursor");
}

QCoro::Task<PullPage> SyncApi::pull(QString token, qint64 after,
                                    std::optional<QString> excludeDevice)
{
    // Fetches a single page; nothing here loops on `hasMore`, so asking again is up to the caller.
    QList<std::pair<QString, QString>> query{{u"after"_s, QString::number(after)}};
    if (excludeDevice)
        query.append({u"excludeDevice"_s, *excludeDevice});
    auto sending = _get(u"/sync/pull"_s, token, query);
    const Json json = co_await sending;
    PullPage page;
    for (const Json &entry : response::requireArray(json, "items")) {
        const Json &item = response::requireObject(entry, "a pulled item");
        page.items.append(PullItem{
            .cursor = response::requireInteger(item, "cursor"),
            .ciphertext = response::requireString(item, "ciphertext"),
        });
    }
    page.hasMore = response::optionalBool(json, "hasMore");
    page.snapshotDue = response::optionalBool(json, "snapshotDue");
    page.bootstrapRequired = response::optionalBool(json, "bootstrapRequired");
    co_return page;
}

QCoro::Task<std::optional<Bootstrap>> SyncApi::getBootstrap(QString token, QString device,
                                                            std::optional<qint64> before)
{
    QList<std::pair<QString, QString>> query{{u"device"_s, device}};
    if (before)
        query.append({u"before"_s, QString::number(*before)});
    auto sending = _get(u"/sync/bootstrap"_s, token, query);
    const Json json = co_await sending;
    // A missing or null cursor is the normal answer for no bootstrap and gives an empty optional.
    // Once a cursor is there, the ciphertext is required as well.
    const auto cursor = json.find("cursor");
    if (cursor == json.end() || cursor->is_null())
        co_return std::nullopt;
    co_return Bootstrap{
        .cursor = response::requireInteger(json, "cursor"),
        .ciphertext = response::requireString(json, "ciphertext"),
    };
}

QCoro::Task<bool> SyncApi::pushSnapshot(QString token, QString deviceId, qint64 coveringCursor,
                                        QString ciphertext)
{
    Json body = Json::object();
    body["deviceId"] = utf8(deviceId);
    body["coveringCursor"] = coveringCursor;
    body["ciphertext"] = utf8(ciphertext);
    auto sending = _post(u"/sync/snapshot"_s, body, token);
    const Json json = co_await sending;
    // A successful answer can still decline the snapshot, so callers must look at the result as
    // well as handle exceptions.
    co_return response::optionalBool(json, "accepted");
}

// Settings blob.

QCoro::Task<void> SyncApi::putSettings(QString token, QString settings)
{
    Json body = Json::object();
    body["settings"] = utf8(settings);
    auto sending = _put(body, token);
    co_await sending;
}

QCoro::Task<std::optional<QString>> SyncApi::getSettings(QString token)
{
    auto sending = _get(u"/account/settings"_s, token);
    const Json json = co_await sending;
    co_return response::maybeString(json, "settings");
}

// Backups.

QCoro::Task<BackupUpload> SyncApi::uploadAudioBackup(QString token, QString noteId,
                                                     QString filePath)
{
    // Taken first: a closed client throws here, before there is a form that would have to be
    // freed.
    QNetworkAccessManager &client = _client();
    auto *multipart = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    multipart->append(textPart("noteId", noteId));
    // The form owns the file, because a part only borrows its body device, which must stay open
    // until the upload is over.
    auto *file = new QFile(filePath, multipart);
    if (!file->open(QIODevice::ReadOnly)) {
        // Copied before the form is deleted, because that deletes the file too.
        const QString reason = file->errorString();
        delete multipart;
        throw SyncFileException(u"Could not read "_s + filePath + u": "_s + reason);
    }
    QHttpPart audio = filePart("audio", lastPathSegment(filePath));
    // Qt reads the file while sending, so a long recording is not held in memory whole.
    audio.setBodyDevice(file);
    multipart->append(audio);
    QNetworkReply *reply = client.post(_authHeaders(_url(u"/audio/backup"_s), token), multipart);
    // From here the reply owns the form and the form owns the file, so the ReplyHandle in
    // _sendMultipartJson() frees all three. Freeing the form earlier would take the body away
    // during the upload.
    multipart->setParent(reply);
    auto sending = _sendMultipartJson(reply);
    const Json json = co_await sending;
    co_return _backupUpload(json);
}

QCoro::Task<QList<BackupItem>> SyncApi::listAudioBackups(QString token)
{
    auto sending = _get(u"/audio/backup"_s, token);
    const Json json = co_await sending;
    co_return _backupItems(json);
}

QCoro::Task<void> SyncApi::downloadAudioBackup(QString token, QString id, QIODevice *sink)
{
    QNetworkReply *reply
        = _client().get(_authHeaders(_url(_itemPath(u"/audio/backup/"_s, id)), token));
    auto receiving = _download(reply, sink);
    co_await receiving;
}

QCoro::Task<void> SyncApi::deleteAudioBackup(QString token, QString id)
{
    auto sending = _delete(_itemPath(u"/audio/backup/"_s, id), token);
    co_await sending;
}

QCoro::Task<BackupUpload> SyncApi::uploadAttachment(QString token, QString id, QString noteId,
                                                    QByteArray data)
{
    QNetworkAccessManager &client = _client();
    auto *multipart = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    multipart->append(textPart("id", id));
    multipart->append(textPart("noteId", noteId));
    QHttpPart bytes = filePart("data", id);
    // setBody() keeps the bytes in the part itself, so no device has to outlive the request as it
    // does for audio.
    bytes.setBody(data);
    multipart->append(bytes);
    QNetworkReply *reply = client.post(_authHeaders(_url(u"/attachments"_s), token), multipart);
    multipart->setParent(reply);
    auto sending = _sendMultipartJson(reply);
    const Json json = co_await sending;
    co_return _backupUpload(json);
}

QCoro::Task<QList<BackupItem>> SyncApi::listAttachments(QString token)
{
    auto sending = _get(u"/attachments"_s, token);
    const Json json = co_await sending;
    co_return _backupItems(json);
}

QCoro::Task<QByteArray> SyncApi::downloadAttachment(QString token, QString id)
{
    QNetworkReply *reply
        = _client().get(_authHeaders(_url(_itemPath(u"/attachments/"_s, id)), token));
    // Both objects live in this coroutine's frame, so the pointer given to _download() stays valid
    // across the await.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // The body is held in memory: a service that sends more than any sealed image can be is
    // refused while reading, before it fills the memory.
    auto receiving = _download(reply, &buffer, kMaxAttachmentBytes + SyncCrypto::kBoxOverhead);
    co_await receiving;
    buffer.close();
    // A refusal or a broken connection throws from the await above, so a partly received image is
    // not returned.
    co_return bytes;
}

QCoro::Task<void> SyncApi::deleteAttachment(QString token, QString id)
{
    auto sending = _delete(_itemPath(u"/attachments/"_s, id), token);
    co_await sending;
}

// Feedback.

QCoro::Task<void> SyncApi::submitFeedback(QString token, QString category, QString message,
                                          std::optional<QString> appVersion,
                                          std::optional<QString> platform,
                                          std::optional<QString> diagnosticLog)
{
    Json body = Json::object();
    body["category"] = utf8(category);
    body["message"] = utf8(message);
    // Absent values are left out of the body, not sent as empty text, so the two cases stay
    // distinct.
    if (appVersion)
        body["appVersion"] = utf8(*appVersion);
    if (platform)
        body["platform"] = utf8(*platform);
    if (diagnosticLog)
        body["diagnosticLog"] = utf8(*diagnosticLog);
    auto sending = _post(u"/feedback"_s, body, token);
    co_await sending;
}

} // namespace orvane
