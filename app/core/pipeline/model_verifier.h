#pragma once

// Verifies downloaded model files against the model store's signed manifest. The verification
// key is the model store's compiled-in key (see model_store.h); the constructor that takes another
// key exists for tests, and neither the environment nor a preference can change it. The manifest
// is fetched once per verifier and kept after the first successful load.

#include "core/pipeline/model_manifest.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>

#include <optional>

class QNetworkAccessManager;

namespace orvane {

class ModelVerifier
{
public:
    /// A verifier that trusts the model store's key (modelStorePublicKey).
    ModelVerifier();
    /// A verifier that trusts the raw 32-byte Ed25519 `publicKey` instead; for tests.
    explicit ModelVerifier(QByteArray publicKey);

    /// The verifier of the running application; its manifest is cached for the process.
    static ModelVerifier &shared();

    /// The cached manifest, or the manifest and its signature fetched from the model store and
    /// verified. A failure caches nothing, so the next call fetches again. Without a model store
    /// (no address, or no key) it fails with kNoModelStoreMessage before any request.
    QCoro::Task<ModelManifest> load();

    /// Checks the file at `path` against the manifest's entry for `fileName`. On any failure
    /// the file is deleted first, then the error is passed on.
    QCoro::Task<void> verifyDownloadedArtifact(QString path, QString fileName);

    /// parseVerified with this verifier's key.
    ModelManifest parseVerified(const QByteArray &manifestBytes,
                                const QByteArray &signatureBytes) const;

    /// The body of an HTTP GET that answered 200; any other status throws
    /// ModelIntegrityException "Manifest fetch failed (HTTP n) for <url>.".
    static QCoro::Task<QByteArray> _get(QNetworkAccessManager &client, QString url);

private:
    QByteArray publicKey() const;

    std::optional<QByteArray> m_publicKey; // none: the model store's key
    std::optional<ModelManifest> m_cached;
};

} // namespace orvane
