#pragma once

// The one client of the account service. Every exchange goes through it: it builds the request
// (URL, headers, JSON or multipart body), sends it once, and turns every failure into a
// SyncApiException with the HTTP status (0 when no answer came), so callers handle one error
// type. It holds no tokens (callers pass a fresh access token to each bearer call) and has no
// time-outs or retries; those belong to the callers.

#include "core/pipeline/delete_later.h"
#include "core/sync/client_build.h"
#include "core/sync/pro_cancel_token.h"
#include "core/sync/pro_types.h"
#include "core/sync/sync_api_types.h"
#include "platform/text/json.h"

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QIODevice;
class QNetworkAccessManager;
class QNetworkReply;
class QNetworkRequest;

namespace orvane {

/// The service's HTTPS origin, unless the build names another (ORVANE_ACCOUNT_SERVICE_ORIGIN).
inline constexpr char16_t kAccountServiceOrigin[] = u"https://account.orvane.app";

/// The service base URL: the build's origin followed by "/orvane".
QString accountServiceBaseUrl();

class SyncApi
{
public:
    /// The largest image the attachment backup stores: 10 MiB.
    static constexpr qint64 kMaxAttachmentBytes = 10485760;

    /// A client of the service at `baseUrl` (accountServiceBaseUrl() in the app). Throws
    /// SyncApiArgumentException unless the URL is https, or http to a loopback host (a local
    /// service in tests and development).
    explicit SyncApi(QString baseUrl = accountServiceBaseUrl());
    /// Aborts requests still in flight; their callers see a transport failure.
    ~SyncApi();
    SyncApi(const SyncApi &) = delete;
    SyncApi &operator=(const SyncApi &) = delete;

    /// The base URL in use, without a trailing "/".
    QString baseUrl() const;
    /// Closes the HTTP client: requests in flight are aborted and later calls fail with status 0.
    void close();

    /// The client build sent in X-Orvane-Client on every request (0 until loaded).
    static qint64 clientBuild();
    /// Stores normalizedBuildOf the version record from `reader` (the platform's when empty) as
    /// the client build. Never fails: a failing reader leaves the previous value.
    static QCoro::Task<void> loadClientBuild(VersionReader reader = {});

    // Account and tokens.

    /// POST /auth/verify/start: mails a verification code.
    QCoro::Task<void> startEmailVerification(QString email);
    /// POST /auth/register (the service's `register`).
    QCoro::Task<TokenPair> registerAccount(AccountKeys keys);
    /// POST /auth/login.
    QCoro::Task<LoginResult> login(QString email, QString authHash);
    /// POST /auth/refresh.
    QCoro::Task<TokenPair> refresh(QString refreshToken);
    /// POST /auth/password, bearer.
    QCoro::Task<TokenPair> changePassword(QString token, QString newAuthHash,
                                          QString newProtectedDek);
    /// POST /auth/recover.
    QCoro::Task<RecoverResult> recover(QString email, QString recoveryAuthHash);
    /// POST /auth/recovery-key, bearer.
    QCoro::Task<void> updateRecoveryKey(QString token, QString recoveryAuthHash,
                                        QString protectedDekRecovery);
    /// POST /auth/reset with the fields of registerAccount.
    QCoro::Task<TokenPair> resetAccount(AccountKeys keys);
    /// POST /auth/signout.
    QCoro::Task<void> signOut(QString refreshToken);
    /// DELETE /account, bearer.
    QCoro::Task<void> deleteAccount(QString token, QString authHash);

    // Changeset sync (all bearer).

    /// POST /sync/push: `deviceId`, `ciphertext`, then `deviceName` only when given; the cursor.
    QCoro::Task<qint64> push(QString token, QString deviceId, QString ciphertext,
                             std::optional<QString> deviceName = std::nullopt);
    /// GET /sync/pull?after=…[&excludeDevice=…].
    QCoro::Task<PullPage> pull(QString token, qint64 after,
                               std::optional<QString> excludeDevice = std::nullopt);
    /// GET /sync/bootstrap?device=…[&before=…]; none when the service has no snapshot.
    QCoro::Task<std::optional<Bootstrap>> getBootstrap(QString token, QString device,
                                                       std::optional<qint64> before = std::nullopt);
    /// POST /sync/snapshot; whether the service accepted it.
    QCoro::Task<bool> pushSnapshot(QString token, QString deviceId, qint64 coveringCursor,
                                   QString ciphertext);

    // Settings blob (bearer).

    /// PUT /account/settings.
    QCoro::Task<void> putSettings(QString token, QString settings);
    /// GET /account/settings; none when the service holds none.
    QCoro::Task<std::optional<QString>> getSettings(QString token);

    // Backups (bearer). Ids that go into a URL must match [A-Za-z0-9_-]{1,128}, else
    // SyncApiArgumentException.

    /// POST /audio/backup (multipart): `noteId`, then the file streamed as part `audio`.
    /// Throws SyncFileException when the file cannot be opened.
    QCoro::Task<BackupUpload> uploadAudioBackup(QString token, QString noteId, QString filePath);
    /// GET /audio/backup.
    QCoro::Task<QList<BackupItem>> listAudioBackups(QString token);
    /// GET /audio/backup/<id>, streamed into `sink` (open for writing) as it arrives. Throws
    /// SyncFileException when `sink` refuses a write.
    QCoro::Task<void> downloadAudioBackup(QString token, QString id, QIODevice *sink);
    /// DELETE /audio/backup/<id>.
    QCoro::Task<void> deleteAudioBackup(QString token, QString id);
    /// POST /attachments (multipart): `id`, `noteId`, then `data` named after the id.
    QCoro::Task<BackupUpload> uploadAttachment(QString token, QString id, QString noteId,
                                               QByteArray data);
    /// GET /attachments.
    QCoro::Task<QList<BackupItem>> listAttachments(QString token);
    /// GET /attachments/<id>: the whole body. A body longer than a sealed image of
    /// kMaxAttachmentBytes can be is refused while reading, with SyncApiException (the answer's
    /// status and "the download is larger than … bytes").
    QCoro::Task<QByteArray> downloadAttachment(QString token, QString id);
    /// DELETE /attachments/<id>.
    QCoro::Task<void> deleteAttachment(QString token, QString id);

    // Feedback (bearer).

    /// POST /feedback: `category`, `message`, then each optional value only when given.
    QCoro::Task<void> submitFeedback(QString token, QString category, QString message,
                                     std::optional<QString> appVersion = std::nullopt,
                                     std::optional<QString> platform = std::nullopt,
                                     std::optional<QString> diagnosticLog = std::nullopt);

    // Cloud processing (bearer). Each stream runs on an HTTP client of its own, bound to `cancel`
    // while it runs, and calls `handlers` on the event loop in stream order. It completes when the
    // stream ends, after `done` or without it. Failures: status 0 when the request could not be
    // sent (also when `cancel` was cancelled before or during the upload); the HTTP status and
    // the body's error for a refusal; 502 for an `error` event. A failure while the events are
    // read (the connection closed by a cancel) is a ProStreamException; text that is not UTF-8
    // is a ResponseTypeException.

    /// POST /pro/transcribe (multipart): `mode` ("speed" or "accuracy"), `diarize`, `durationMs`,
    /// then the file streamed as part `audio`, reporting upload progress. Throws
    /// SyncFileException when the file cannot be opened.
    QCoro::Task<void> processProTranscribe(QString token, QString filePath, QString mode, bool diarize,
                                           qint64 durationMs, ProCancelToken cancel, ProTranscribeHandlers handlers);
    /// POST /pro/structure: `text`, `style`, `proseStrength`, `summaryOnly` (JSON boolean).
    QCoro::Task<void> processProStructure(QString token, QString text, QString style, QString proseStrength,
                                          bool summaryOnly, ProCancelToken cancel, ProStructureHandlers handlers);
    /// GET /pro/estimate: a line that is not an object, and a missing or null number, read as 0.
    QCoro::Task<ProEstimate> getProEstimate(QString token);
    /// GET /pro/usage: missing or null numbers read as 0.
    QCoro::Task<ProUsage> getProUsage(QString token);

private:
    QNetworkRequest _request(const QByteArray &url) const;
    QNetworkRequest _headers(const QByteArray &url, const std::optional<QString> &token) const;
    QNetworkRequest _authHeaders(const QByteArray &url, const QString &token) const;
    QByteArray _url(const QString &path) const;
    static QString _itemPath(const QString &prefix, const QString &id);
    QNetworkAccessManager &_client();

    QCoro::Task<Json> _get(QString path, QString token,
                           QList<std::pair<QString, QString>> query = {});
    QCoro::Task<Json> _post(QString path, std::optional<Json> body = std::nullopt,
                            std::optional<QString> token = std::nullopt);
    QCoro::Task<Json> _put(Json body, QString token);
    QCoro::Task<Json> _delete(QString path, QString token, std::optional<Json> body = std::nullopt);

    static QCoro::Task<Json> _send(QNetworkReply *reply);
    static QCoro::Task<Json> _sendMultipartJson(QNetworkReply *reply);
    static QCoro::Task<void> _download(QNetworkReply *reply, QIODevice *sink,
                                       std::optional<qint64> maxBytes = std::nullopt);
    static QString _errorFromBody(const QByteArray &body);
    static TokenPair _tokenPair(const Json &json);
    static BackupUpload _backupUpload(const Json &json);
    static QList<BackupItem> _backupItems(const Json &json);
    using StreamSender = std::function<QNetworkReply *(QNetworkAccessManager &client)>;
    QCoro::Task<void> _sendAndConsumeSse(StreamSender send, ProCancelToken cancel, ProEventHandlers handlers);
    static QCoro::Task<void> _consumeSse(QNetworkReply *reply, const ProStreamClient &client,
                                         const ProEventHandlers &handlers);

    QString m_baseUrl;
    std::unique_ptr<QNetworkAccessManager, DeleteLater> m_client;
    bool m_closed = false;
};

} // namespace orvane
