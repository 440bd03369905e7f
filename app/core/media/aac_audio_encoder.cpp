/*
 * Sends recordings to the host's encoder over a method channel and matches its progress calls to
 * callers by job number. encode files the callback under a new number, sends the request and
 * awaits the reply, while onNativeCall deals with the calls that arrive meanwhile. The two share
 * m_progress, which holds an entry only while a job with a callback is running.
 */
#include "core/media/aac_audio_encoder.h"

#include "core/app/channel_values.h"

#include <QVariantMap>

#include <algorithm>
#include <cmath>

namespace orvane {

namespace {

QCoro::Task<QVariant> answerNull()
{
    co_return QVariant();
}

} // namespace

AacAudioEncoder::AacAudioEncoder(BinaryMessenger *messenger)
    : m_channel(channelName(), messenger)
{
}

QCoro::Task<std::optional<QString>> AacAudioEncoder::encode(QString pcmPath, QString outPath, ProgressCallback onProgress)
{
    const int job = ++m_nextJob;
    if (onProgress) {
        // Stored before the request goes out, so that even the earliest progress call finds its
        // callback.
        m_progress.insert(job, std::move(onProgress));
        if (!m_handlerInstalled) {
            m_handlerInstalled = true;
            m_channel.setMethodCallHandler([this](const QString &method, const QVariant &arguments) {
                onNativeCall(method, arguments);
                return answerNull();
            });
        }
    }
    const QVariantMap arguments{
        {QStringLiteral("pcmPath"), pcmPath},
        {QStringLiteral("outPath"), outPath},
        {QStringLiteral("sampleRate"), 16000},
        {QStringLiteral("channels"), 1},
        {QStringLiteral("job"), job},
    };
    const QString method = QStringLiteral("encode");
    std::optional<QString> encoded;
    try {
        auto call = m_channel.invokeMethod(method, arguments);
        const QVariant reply = co_await std::move(call);
        // Any reply but a non-empty string counts as not encoded.
        if (reply.typeId() == QMetaType::QString && !reply.toString().isEmpty())
            encoded = reply.toString();
    } catch (...) {
        encoded.reset();
    }
    // Reached after a failure too, since the catch above swallows it. A progress call that comes
    // later finds no entry and is dropped.
    m_progress.remove(job);
    co_return encoded;
}

void AacAudioEncoder::onNativeCall(const QString &method, const QVariant &arguments)
{
    if (method != QStringLiteral("progress") || arguments.typeId() != QMetaType::QVariantMap)
        return;
    const QVariantMap map = arguments.toMap();
    bool jobOk = false;
    const int job = map.value(QStringLiteral("job")).toInt(&jobOk);
    const QVariant fraction = map.value(QStringLiteral("fraction"));
    if (!jobOk || !isChannelNumber(fraction))
        return;
    const double value = fraction.toDouble();
    // std::clamp would let NaN through, because its comparisons with NaN are all false.
    if (std::isnan(value))
        return;
    const auto it = m_progress.constFind(job);
    if (it == m_progress.constEnd())
        return;
    // A copy: the callback may start or finish another encode, which changes the map.
    const ProgressCallback callback = it.value();
    callback(std::clamp(value, 0.0, 1.0));
}

} // namespace orvane
