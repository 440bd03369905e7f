#include "core/pipeline/model_store.h"

namespace orvane {

using namespace Qt::Literals::StringLiterals;

namespace {
std::optional<QString> &baseUrlOverride()
{
    static std::optional<QString> value;
    return value;
}
} // namespace

QString modelStoreBaseUrl()
{
    if (const auto &replaced = baseUrlOverride())
        return *replaced;
    return QString::fromUtf16(kModelStoreBaseUrl);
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

} // namespace orvane
