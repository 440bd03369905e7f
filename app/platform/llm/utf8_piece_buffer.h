#pragma once

// Turns the bytes a language model produces, token by token, into text pieces that never cut a
// UTF-8 sequence: a token may carry only part of a multi-byte character (byte-level vocabularies
// split them), and that part waits until the rest arrives.
//
//   Utf8PieceBuffer buffer;
//   buffer.append("\xC3");   // ""  (waits)
//   buffer.append("\xA9!");  // "é!"
//   buffer.finish();         // what is left, malformed bytes as U+FFFD

#include <QByteArray>
#include <QString>

namespace orvane {

class Utf8PieceBuffer
{
public:
    /// Adds `bytes`; returns the text of every complete sequence so far (possibly empty).
    QString append(const QByteArray &bytes);
    /// The bytes still waiting, decoded as they are (an unfinished sequence becomes U+FFFD).
    QString finish();

private:
    QByteArray m_pending;
};

} // namespace orvane
