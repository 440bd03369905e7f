/*
 * Turns pieces of bytes into events: feed() stores them, takeLine() cuts off complete lines, and
 * next() decodes these and gathers their fields until an empty line closes the event. The read
 * position, the half-built event and the CR flag are members, so a piece may stop anywhere, even
 * inside a character. After each feed(), call next() until it returns none; call finish() once at
 * the end.
 */
#include "core/sync/sse_parser.h"

#include "core/sync/sync_api_exceptions.h"
#include "platform/text/trim.h"

#include <QStringDecoder>

namespace orvane {

void SseParser::feed(const QByteArray &bytes)
{
    // Drop what was read already, so a long stream does not grow the buffer without end.
    if (m_position > 0) {
        m_buffer.remove(0, m_position);
        m_position = 0;
    }
    m_buffer.append(bytes);
}

std::optional<QByteArray> SseParser::takeLine()
{
    // After a CR the decision waits for the next byte: with "a\r" and then "\nb", the LF is
    // dropped instead of being read as an empty line that would close the event early.
    if (m_skipLineFeed && m_position < m_buffer.size()) {
        if (m_buffer.at(m_position) == '\n')
            ++m_position;
        m_skipLineFeed = false;
    }
    for (qsizetype i = m_position; i < m_buffer.size(); ++i) {
        const char c = m_buffer.at(i);
        if (c != '\r' && c != '\n')
            continue;
        QByteArray line = m_buffer.mid(m_position, i - m_position);
        m_position = i + 1;
        m_skipLineFeed = c == '\r';
        return line;
    }
    return std::nullopt;
}

QString SseParser::decodeLine(const QByteArray &line)
{
    // A line break byte never occurs inside a UTF-8 sequence, so each line decodes on its own.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(line);
    if (decoder.hasError())
        throw ResponseTypeException(QStringLiteral("The event stream is not valid UTF-8"));
    return text;
}

std::optional<SseEvent> SseParser::next()
{
    while (const auto bytes = takeLine()) {
        const QString line = decodeLine(*bytes);
        if (line.isEmpty()) {
            std::optional<SseEvent> event;
            if (m_name)
                event = SseEvent{*m_name, m_data};
            // Cleared for a dropped event too, so its data cannot leak into the next one.
            m_name.reset();
            m_data.clear();
            if (event)
                return event;
        } else if (line.startsWith(u"event:")) {
            m_name = trimWs(line.mid(6));
        } else if (line.startsWith(u"data:")) {
            const QString value = trimWsStart(line.mid(5));
            if (!m_data.isEmpty())
                m_data += u'\n';
            m_data += value;
        }
    }
    return std::nullopt;
}

void SseParser::finish()
{
    decodeLine(m_buffer.mid(m_position));
}

} // namespace orvane
