/*
 * Checks downloaded model files against the digests of a signed manifest.
 * verifyDownloadedArtifact() asks load() for the manifest, which fetches it and its signature on
 * first use, verifies them with the public key and keeps the result for later calls. Only a
 * manifest that passed is kept, so after a failure the next call fetches again.
 */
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

ModelVerifier::ModelVerifier() = default;

ModelVerifier::ModelVerifier(QByteArray publicKey)
    : m_publicKey(std::move(publicKey))
{
}

// One instance for the whole process, so its callers share one cached manifest. It has no key of
// its own and follows the model store's.
ModelVerifier &ModelVerifier::shared()
{
    static ModelVerifier verifier;
    return verifier;
}

QByteArray ModelVerifier::publicKey() const
{
    return m_publicKey ? *m_publicKey : modelStorePublicKey();
}

ModelManifest ModelVerifier::parseVerified(const QByteArray &manifestBytes,
                                           const QByteArray &signatureBytes) const
{
    return ModelManifest::parseVerified(manifestBytes, signatureBytes, publicKey());
}

// The client is held by reference and must outlive the task; load() owns it and awaits each fetch
// before returning.
QCoro::Task<QByteArray> ModelVerifier::_get(QNetworkAccessManager &client, QString url)
{
    std::unique_ptr<QNetworkReply, DeleteLater> reply(client.get(QNetworkRequest(QUrl(url))));
    // Awaited operations are named first throughout: GCC 12 may destroy a temporary of a
    // co_await expression twice.
    QNetworkReply *pending = reply.get();
    // The wait also ends when the request fails, without throwing, so the outcome is read from the
    // reply below.
    co_await pending;
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // No status means that no HTTP answer arrived, as with a refused connection.
    if (!status.isValid())
        throw ModelStoreException(reply->errorString());
    if (status.toInt() != 200) {
        throw ModelIntegrityException(QStringLiteral("Manifest fetch failed (HTTP %1) for %2.")
                                          .arg(QString::number(status.toInt()), url));
    }
    // A 200 answer can still break off while its body arrives; the partial bytes must not be used.
    if (reply->error() != QNetworkReply::NoError)
        throw ModelStoreException(reply->errorString(), 200);
    co_return reply->readAll();
}

QCoro::Task<ModelManifest> ModelVerifier::load()
{
    // The kept manifest is returned before the address and key are looked at, so replacing either
    // later does not affect a verifier that has already loaded.
    if (m_cached)
        co_return ModelManifest(*m_cached); // a copy: QCoro 0.8 moves from an lvalue operand
    if (modelStoreBaseUrl().isEmpty() || publicKey().isEmpty())
        throw ModelStoreException(QString::fromUtf16(kNoModelStoreMessage));
    // Two loads may overlap; whichever finishes last is the one kept.
    std::unique_ptr<QNetworkAccessManager, DeleteLater> client(new QNetworkAccessManager);
    auto manifestFetch = _get(*client, modelManifestUrl());
    const QByteArray manifest = co_await manifestFetch;
    auto signatureFetch = _get(*client, modelManifestSignatureUrl());
    const QByteArray signature = co_await signatureFetch;
    // The signature covers the exact bytes received, so they are passed on unaltered.
    ModelManifest verified = parseVerified(manifest, signature);
    m_cached = verified;
    co_return verified;
}

QCoro::Task<void> ModelVerifier::verifyDownloadedArtifact(QString path, QString fileName)
{
    // Loading the manifest is inside the try as well: if it cannot be fetched, the file is deleted
    // just as after a wrong digest.
    try {
        auto loading = load();
        const ModelManifest manifest = co_await loading;
        auto verifying = verifyModelFile(path, manifest.digestFor(fileName));
        co_await verifying;
    } catch (...) {
        // An unverified file must not stay where a model load would find it.
        QFile::remove(path);
        throw;
    }
}

} // namespace orvane
