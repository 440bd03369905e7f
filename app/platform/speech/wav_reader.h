#pragma once

// Reads the samples of a WAV file for the speech engine, which needs 16 kHz 16-bit PCM. The reader
// walks the RIFF chunks (writers add LIST and other chunks before the data) and mixes several
// channels down to one.

#include "platform/errors/message_exception.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <vector>

namespace orvane {

/// The file is not a WAV file the engine can read; the message says what is wrong.
class WavFormatException : public MessageException
{
public:
    using MessageException::MessageException;
};

/// The mono samples of a 16-bit PCM WAV file recorded at `requiredSampleRate`. A data chunk whose
/// stated size runs past the end of the file (a writer that never came back to fix it) is read to
/// the end. Throws WavFormatException.
std::vector<std::int16_t> readPcm16WavMono(const QString &path, int requiredSampleRate = 16000);

/// As readPcm16WavMono, from the bytes of a file.
std::vector<std::int16_t> parsePcm16WavMono(const QByteArray &bytes, int requiredSampleRate = 16000);

} // namespace orvane
