#include "core/pipeline/asr_catalog.h"

namespace orvane {

using namespace Qt::Literals::StringLiterals;

// The sizes map by position: any value past the second is the largest model.

QString asrModelName(AsrModel model)
{
    switch (int(model)) {
    case 0:
        return QStringLiteral("base");
    case 1:
        return QStringLiteral("small");
    default:
        return QStringLiteral("large-v3-turbo");
    }
}

QString asrModelFileName(const QString &speechModelName)
{
    return u"ggml-"_s + speechModelName + u".bin"_s;
}

} // namespace orvane
