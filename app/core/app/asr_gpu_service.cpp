/*
 * Passes the GPU choice to the host and turns the host's GPU list into typed values. enumerate
 * gets the raw answer and leaves its checking to parse, whose exception it turns into an empty
 * list.
 */
#include "core/app/asr_gpu_service.h"

#include "core/app/channel_values.h"
#include "core/app/host_call.h"

#include <QVariantMap>

#include <algorithm>
#include <limits>

namespace orvane {

QCoro::Task<void> AsrGpuService::configure(std::optional<int> device, bool useGpu)
{
    // The device number is always sent; -1 stands for no chosen device.
    auto call = tryCallHost(channelName(), QStringLiteral("configure"),
                            QVariantMap{{QStringLiteral("useGpu"), useGpu},
                                        {QStringLiteral("device"), device.value_or(-1)}});
    co_await std::move(call);
}

QList<AsrGpu> AsrGpuService::parse(const QVariant &answer)
{
    // A null answer means no GPUs and must be handled before the type check, which would throw for
    // it.
    if (answer.isNull())
        return {};
    if (answer.typeId() != QMetaType::QVariantList)
        throw ChannelValueException(QStringLiteral("the GPU list is not a list"));
    QList<AsrGpu> gpus;
    const QVariantList entries = answer.toList();
    for (const QVariant &entry : entries) {
        if (entry.typeId() != QMetaType::QVariantMap)
            continue;
        const QVariantMap map = entry.toMap();
        const QString indexKey = QStringLiteral("index");
        const QString nameKey = QStringLiteral("name");
        const QString typeKey = QStringLiteral("type");
        AsrGpu gpu;
        // A field that yields no value keeps the default from AsrGpu. The host's integer is 64
        // bits wide, so it is clamped before narrowing: 3000000000 becomes 2147483647 instead of
        // wrapping to a negative index.
        if (const auto index = channelInteger(map.value(indexKey), indexKey))
            gpu.index = int(std::clamp<qint64>(*index, std::numeric_limits<int>::min(),
                                               std::numeric_limits<int>::max()));
        if (auto name = channelText(map.value(nameKey), nameKey))
            gpu.name = std::move(*name);
        if (auto type = channelText(map.value(typeKey), typeKey))
            gpu.type = std::move(*type);
        gpus.append(std::move(gpu));
    }
    return gpus;
}

QCoro::Task<QList<AsrGpu>> AsrGpuService::enumerate()
{
    auto call = tryCallHost(channelName(), QStringLiteral("enumerate"));
    const std::optional<QVariant> answer = co_await std::move(call);
    if (!answer)
        co_return QList<AsrGpu>();
    try {
        // One field of the wrong kind discards the whole list, including entries already read.
        co_return parse(*answer);
    } catch (const ChannelValueException &) {
        co_return QList<AsrGpu>();
    }
}

} // namespace orvane
