#pragma once

// Where model files and the signed model manifest are fetched from, and the key that signs the
// manifest. Both are compiled in from the build's settings (ORVANE_MODEL_STORE_URL and
// ORVANE_MODEL_STORE_PUBLIC_KEY); nothing at run time changes them, and only tests point them
// elsewhere (at a server on 127.0.0.1 and a key of their own). A build without them has no model
// store: every model download fails at once with kNoModelStoreMessage, before any request.

#include <QByteArray>
#include <QString>

#include <optional>

namespace orvane {

/// What a model download answers in a build without a model store.
inline constexpr char16_t kNoModelStoreMessage[] = u"This build has no model store configured.";

/// The base address the build was configured with, without a trailing slash; "" when none.
QString compiledModelStoreBaseUrl();

/// The base address in use: the compiled-in one unless a test has replaced it.
QString modelStoreBaseUrl();

/// The raw 32-byte Ed25519 public key that verifies the manifest: the compiled-in one unless a
/// test has replaced it; empty when the build has none (or its text is not a 32-byte key).
QByteArray modelStorePublicKey();

/// Whether there is a model store to download from: a base address and a public key.
bool modelStoreConfigured();

/// Throws ModelStoreException with kNoModelStoreMessage unless modelStoreConfigured().
void requireModelStore();

/// The address of a model file: the base address, "/models/" and the file name.
QString modelFileUrl(const QString &fileName);

/// The address of the model manifest.
QString modelManifestUrl();

/// The address of the manifest's signature.
QString modelManifestSignatureUrl();

/// Points the model store at another base address while it lives; for tests only.
class ModelStoreBaseUrlOverride
{
public:
    /// Replaces the base address until this object is destroyed.
    explicit ModelStoreBaseUrlOverride(const QString &baseUrl);
    ~ModelStoreBaseUrlOverride();
    ModelStoreBaseUrlOverride(const ModelStoreBaseUrlOverride &) = delete;
    ModelStoreBaseUrlOverride &operator=(const ModelStoreBaseUrlOverride &) = delete;

private:
    std::optional<QString> m_previous;
};

/// Replaces the manifest's public key (raw 32 bytes, or empty for none) while it lives; for tests.
class ModelStorePublicKeyOverride
{
public:
    explicit ModelStorePublicKeyOverride(const QByteArray &publicKey);
    ~ModelStorePublicKeyOverride();
    ModelStorePublicKeyOverride(const ModelStorePublicKeyOverride &) = delete;
    ModelStorePublicKeyOverride &operator=(const ModelStorePublicKeyOverride &) = delete;

private:
    std::optional<QByteArray> m_previous;
};

} // namespace orvane
