#pragma once

// AAC encoding of a kept recording through the host's "app.orvane/audio_encoder" channel. The
// host encodes on its own worker and reports progress per job number, so several encodes may
// run at once and each progress call reaches its own callback. One encoder serves the whole
// app: its job numbers grow for the life of the process.

#include "platform/channels/method_channel.h"

#include <QCoroTask>
#include <QHash>
#include <QString>

#include <functional>
#include <optional>

namespace orvane {

/// Client of the host's AAC encoder.
class AacAudioEncoder
{
public:
    /// The channel's name.
    static QString channelName() { return QStringLiteral("app.orvane/audio_encoder"); }
    /// Receives the encoded fraction, 0..1.
    using ProgressCallback = std::function<void(double fraction)>;

    /// `messenger` may be null (no host): every encode then yields none.
    explicit AacAudioEncoder(BinaryMessenger *messenger);

    /// Encodes the capture PCM file at `pcmPath` (16 kHz mono) into an AAC MPEG-4 file at
    /// `outPath`. Returns the encoded file's path, or none when the host could not encode it
    /// (no handler, an error, or no file); the caller then keeps the recording as WAV. Never throws.
    QCoro::Task<std::optional<QString>> encode(QString pcmPath, QString outPath, ProgressCallback onProgress = {});

    /// The last job number handed out (0 before the first encode).
    int lastJob() const { return m_nextJob; }

    /// Whether the handler of the host's progress calls is installed (only once a caller asked
    /// for progress).
    bool handlerInstalled() const { return m_handlerInstalled; }

private:
    void onNativeCall(const QString &method, const QVariant &arguments);

    MethodChannel m_channel;
    QHash<int, ProgressCallback> m_progress;
    int m_nextJob = 0;
    bool m_handlerInstalled = false;
};

} // namespace orvane
