#pragma once

// Where model files and the signed model manifest are fetched from. Everything lies under one
// base address that is compiled in; only tests point it elsewhere (at a server on 127.0.0.1).

#include <QString>

#include <optional>

namespace orvane {

/// The model store's compiled-in base address, without a trailing slash.
inline constexpr char16_t kModelStoreBaseUrl[] = u"https://models.orvane.app";

/// The base address in use: kModelStoreBaseUrl unless a test has replaced it.
QString modelStoreBaseUrl();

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

} // namespace orvane
