#include "platform/llm/utf8_piece_buffer.h"

namespace orvane {

namespace {

// The length of the sequence a lead byte starts; 1 for a byte that cannot start one (it is
// passed through and decoded as a replacement character).
int sequenceLength(unsigned char lead)
{
    if (lead < 0x80)
        return 1;
    if ((lead & 0xE0) == 0xC0)
        return 2;
    if ((lead & 0xF0) == 0xE0)
        return 3;
    if ((lead & 0xF8) == 0xF0)
        return 4;
    return 1;
}

// How many bytes at the start of `bytes` form complete sequences.
qsizetype completePrefix(const QByteArray &bytes)
{
    qsizetype at = 0;
    while (at < bytes.size()) {
        const int length = sequenceLength(static_cast<unsigned char>(bytes[at]));
        if (at + length > bytes.size()) {
            // A lead byte whose continuation has not arrived yet, unless a byte already here
            // shows the sequence is broken (then it is let through as it is).
            for (qsizetype i = at + 1; i < bytes.size(); ++i) {
                if ((static_cast<unsigned char>(bytes[i]) & 0xC0) != 0x80)
                    return bytes.size();
            }
            return at;
        }
        at += length;
    }
    return at;
}

} // namespace

QString Utf8PieceBuffer::append(const QByteArray &bytes)
{
    m_pending += bytes;
    const qsizetype ready = completePrefix(m_pending);
    const QString text = QString::fromUtf8(m_pending.first(ready));
    m_pending.remove(0, ready);
    return text;
}

} // namespace orvane
