#include "core/pipeline/model_verifier.h"

#include "core/pipeline/delete_later.h"
#include "core/pipeline/model_exceptions.h"
#include "core/pipeline/model_store.h"

#include <QCoroNetworkReply>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <memory>

namespace orvane {

namespace {
// The public half of the model store's manifest signing key (Ed25519, Base64).
constexpr char kManifestVerificationKey[] = "QKIpSA5/To46XEDYr0bCopu/byhBigemT9xOgzfBhAo=";
} // namespace

ModelVerifier::ModelVerifier()
    : ModelVerifier(QByteArray::fromBase64(kManifestVerificationKey))
{
}

ModelVerifier::ModelVerifier(QByteArray publicKey)
    : m_publicKey(std::move(publicKey))
{
}

ModelVerifier &ModelVerifier::shared()
{
    static ModelVerifier verifier;
    return verifier;
}

ModelManifest ModelVerifier::parseVerified(const QByteArray &manifestBytes,
                                           const QByteArray &signatureBytes) const
{
    return ModelManifest::parseVerified(manifestBytes, signatureBytes, m_publicKey);
}

QCoro::Task<QByteArray> ModelVerifier::_get(QNetworkAccessManager &client, QString url)
{
    std::unique_ptr<QNetworkReply, DeleteLater> reply(client.get(QNetworkRequest(QUrl(url))));
    co_await reply.get();
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid())
        throw ModelStoreException(reply->errorString());
    if (status.toInt() != 200) {
        throw ModelIntegrityException(QStringLiteral("Manifest fetch failed (HTTP %1) for %2.")
                                          .arg(QString::number(status.toInt()), url));
    }
    if (reply->error() != QNetworkReply::NoError)
        throw ModelStoreException(reply->errorString(), 200);
    co_return reply->readAll();
}

QCoro::Task<ModelManifest> ModelVerifier::load()
{
    if (m_cached)
        co_return *m_cached;
    // Two loads may overlap; whichever finishes last is the one kept.
    std::unique_ptr<QNetworkAccessManager, DeleteLater> client(new QNetworkAccessManager);
    const QByteArray manifest = co_await _get(*client, modelManifestUrl());
    const QByteArray signature = co_await _get(*client, modelManifestSignatureUrl());
    ModelManifest verified = parseVerified(manifest, signature);
    m_cached = verified;
    co_return verified;
}

QCoro::Task<void> ModelVerifier::verifyDownloadedArtifact(QString path, QString fileName)
{
    try {
        const ModelManifest manifest = co_await load();
        const QString expected = manifest.digestFor(fileName);
        co_await verifyModelFile(path, expected);
    } catch (...) {
        // An unverified file must not stay where a model load would find it.
        QFile::remove(path);
        throw;
    }
}

} // namespace orvane
