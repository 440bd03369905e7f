#pragma once

// Makes real audio and video fixtures at run time with the command-line tools the tests depend
// on (espeak-ng, sox, ffmpeg), and reads WAV headers back.

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QtEndian>

namespace orvane::test {

/// Runs `program` with `arguments`; returns "" on success, else what went wrong.
inline QString runTool(const QString &program, const QStringList &arguments, int timeoutMs = 60000)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForStarted(timeoutMs))
        return program + QStringLiteral(" did not start: ") + process.errorString();
    if (!process.waitForFinished(timeoutMs))
        return program + QStringLiteral(" did not finish");
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return program + QStringLiteral(" failed: ") + QString::fromLocal8Bit(process.readAll());
    return {};
}

/// A sine tone of `seconds` at `rate` Hz and `channels` channels, in the format the extension of
/// `path` names (sox).
inline QString makeTone(const QString &path, double seconds, int rate = 16000, int channels = 1)
{
    return runTool(QStringLiteral("sox"), {QStringLiteral("-n"), QStringLiteral("-r"), QString::number(rate),
                                           QStringLiteral("-c"), QString::number(channels), QStringLiteral("-b"),
                                           QStringLiteral("16"), path, QStringLiteral("synth"),
                                           QString::number(seconds), QStringLiteral("sine"), QStringLiteral("440")});
}

/// Spoken `text` as a WAV file (espeak-ng: 22050 Hz mono).
inline QString makeSpeech(const QString &path, const QString &text)
{
    return runTool(QStringLiteral("espeak-ng"), {QStringLiteral("-w"), path, text});
}

/// A small MP4 video of `seconds`, with a stereo 48 kHz AAC sound track unless `withAudio` is false.
inline QString makeVideo(const QString &path, double seconds, bool withAudio = true)
{
    QStringList args{QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                     QStringLiteral("-y"), QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                     QStringLiteral("color=c=blue:s=64x64:r=10:d=%1").arg(seconds)};
    if (withAudio)
        args << QStringLiteral("-f") << QStringLiteral("lavfi") << QStringLiteral("-i")
             << QStringLiteral("sine=frequency=440:sample_rate=48000:duration=%1").arg(seconds)
             << QStringLiteral("-ac") << QStringLiteral("2") << QStringLiteral("-c:a") << QStringLiteral("aac");
    args << QStringLiteral("-c:v") << QStringLiteral("mpeg4") << QStringLiteral("-shortest") << path;
    return runTool(QStringLiteral("ffmpeg"), args);
}

/// Writes `bytes` to `path`; false on failure.
inline bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

/// The whole file, or empty when it cannot be read.
inline QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

/// A little-endian integer of a header.
inline quint32 u32At(const QByteArray &bytes, int offset)
{
    return qFromLittleEndian<quint32>(bytes.constData() + offset);
}
inline quint16 u16At(const QByteArray &bytes, int offset)
{
    return qFromLittleEndian<quint16>(bytes.constData() + offset);
}

} // namespace orvane::test
