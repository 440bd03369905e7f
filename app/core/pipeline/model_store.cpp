/*
 * Answers where model files and the manifest are fetched from and which key verifies them. Each of
 * the two values is looked up at every call, first in an override slot and then in the compiled-in
 * text, so a replacement takes effect at once. The override classes save the slot's content and
 * put it back on destruction, which makes them nest when destroyed in reverse order.
 */
#include "core/pipeline/model_store.h"

#include "core/pipeline/model_exceptions.h"

#ifndef ORVANE_MODEL_STORE_URL
#define ORVANE_MODEL_STORE_URL ""
#endif
#ifndef ORVANE_MODEL_STORE_PUBLIC_KEY
#define ORVANE_MODEL_STORE_PUBLIC_KEY ""
#endif

namespace orvane {

using namespace Qt::Literals::StringLiterals;

namespace {
constexpr int kEd25519PublicKeyBytes = 32;

std::optional<QString> &baseUrlOverride()
{
    static std::optional<QString> value;
    return value;
}

std::optional<QByteArray> &publicKeyOverride()
{
    static std::optional<QByteArray> value;
    return value;
}
} // namespace

QString compiledModelStoreBaseUrl()
{
    QString url = QString::fromUtf8(ORVANE_MODEL_STORE_URL).trimmed();
    // Removes every trailing slash, so a text ending in two loses both and modelFileUrl() can add
    // "/models/" without doubling one.
    while (url.endsWith(u'/'))
        url.chop(1);
    return url;
}

QString modelStoreBaseUrl()
{
    if (const auto &replaced = baseUrlOverride())
        return *replaced;
    return compiledModelStoreBaseUrl();
}

QByteArray modelStorePublicKey()
{
    // A replaced key is returned as it is, whatever its length.
    if (const auto &replaced = publicKeyOverride())
        return *replaced;
    // Strict decoding: a stray character makes the whole key empty instead of being skipped.
    const auto decoded = QByteArray::fromBase64Encoding(QByteArray(ORVANE_MODEL_STORE_PUBLIC_KEY).trimmed(),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.size() != kEd25519PublicKeyBytes)
        return {};
    return decoded.decoded;
}

bool modelStoreConfigured()
{
    // The length is tested again because a replaced key was not: one of 31 bytes gives false here.
    return !modelStoreBaseUrl().isEmpty() && modelStorePublicKey().size() == kEd25519PublicKeyBytes;
}

void requireModelStore()
{
    if (!modelStoreConfigured())
        throw ModelStoreException(QString::fromUtf16(kNoModelStoreMessage));
}

QString modelFileUrl(const QString &fileName)
{
    return modelStoreBaseUrl() + u"/models/"_s + fileName;
}

QString modelManifestUrl()
{
    return modelFileUrl(QStringLiteral("manifest.json"));
}

QString modelManifestSignatureUrl()
{
    return modelFileUrl(QStringLiteral("manifest.json.sig"));
}

ModelStoreBaseUrlOverride::ModelStoreBaseUrlOverride(const QString &baseUrl)
    : m_previous(baseUrlOverride())
{
    baseUrlOverride() = baseUrl;
}

ModelStoreBaseUrlOverride::~ModelStoreBaseUrlOverride()
{
    baseUrlOverride() = m_previous;
}

ModelStorePublicKeyOverride::ModelStorePublicKeyOverride(const QByteArray &publicKey)
    : m_previous(publicKeyOverride())
{
    publicKeyOverride() = publicKey;
}

ModelStorePublicKeyOverride::~ModelStorePublicKeyOverride()
{
    publicKeyOverride() = m_previous;
}

} // namespace orvane
