#pragma once

// Reads the samples of a WAV file for the speech engine, which needs 16 kHz 16-bit PCM. The reader
// walks the RIFF chunks (writers add LIST and other chunks before the data) and mixes several
// channels down to one.

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <exception>
#include <vector>

namespace orvane {

/// The file is not a WAV file the engine can read; the message says what is wrong.
class WavFormatException : public std::exception
{
public:
    explicit WavFormatException(QString message)
        : m_message(std::move(message))
        , m_utf8(m_message.toUtf8())
    {
    }
    /// What is wrong with the file.
    QString message() const { return m_message; }
    const char *what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QByteArray m_utf8;
};

/// The mono samples of a 16-bit PCM WAV file recorded at `requiredSampleRate`. A data chunk whose
/// stated size runs past the end of the file (a writer that never came back to fix it) is read to
/// the end. Throws WavFormatException.
std::vector<std::int16_t> readPcm16WavMono(const QString &path, int requiredSampleRate = 16000);

/// As readPcm16WavMono, from the bytes of a file.
std::vector<std::int16_t> parsePcm16WavMono(const QByteArray &bytes, int requiredSampleRate = 16000);

} // namespace orvane
