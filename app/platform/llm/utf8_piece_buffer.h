#pragma once

// Turns the bytes a language model produces, token by token, into text pieces that never cut a
// UTF-8 sequence: a token may carry only part of a multi-byte character (byte-level vocabularies
// split them), and that part waits until the rest arrives.
//
//   Utf8PieceBuffer buffer;
//   buffer.append("\xC3");   // ""  (waits)
//   buffer.append("\xA9!");  // "é!"
// A reply that ends (or is stopped) inside a sequence leaves that half character out.

#include <QByteArray>
#include <QString>

namespace orvane {

class Utf8PieceBuffer
{
public:
    /// Adds `bytes`; returns the text of every complete sequence so far (possibly empty). Bytes
    /// that cannot be part of a sequence pass at once, as U+FFFD.
    QString append(const QByteArray &bytes);
    /// Whether part of a sequence is waiting for the rest.
    bool hasUnfinished() const { return !m_pending.isEmpty(); }

private:
    QByteArray m_pending;
};

} // namespace orvane
