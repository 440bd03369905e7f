#pragma once

// Reads a server-sent event stream as its bytes arrive. Lines end with CR, LF or CRLF (also when
// the CR and the LF come in different pieces); each line must be valid UTF-8. An "event:" line
// names the event (trimmed), "data:" lines add to its data (joined by line feeds), an empty line
// closes it, and every other line (comments, id, retry) is ignored. An event closed without a
// name is dropped, and so is one the stream never closes.
//
//   SseParser parser;
//   parser.feed(reply->readAll());
//   while (const auto event = parser.next())
//       handle(*event);
//   parser.finish();                 // at the end of the stream

#include <QByteArray>
#include <QString>

#include <optional>

namespace orvane {

/// One event of the stream.
struct SseEvent {
    QString name;
    QString data;

    bool operator==(const SseEvent &) const = default;
};

class SseParser
{
public:
    /// Adds the next bytes of the stream.
    void feed(const QByteArray &bytes);
    /// The next event closed so far, or none until more bytes come. Throws ResponseTypeException
    /// for a line that is not UTF-8.
    std::optional<SseEvent> next();
    /// Checks the bytes left after the last line break at the end of the stream (they end no
    /// event). Throws ResponseTypeException when they are not UTF-8.
    void finish();

private:
    std::optional<QByteArray> takeLine();
    static QString decodeLine(const QByteArray &line);

    QByteArray m_buffer;
    qsizetype m_position = 0;
    /// The previous line ended with CR: a LF right after it belongs to that line break.
    bool m_skipLineFeed = false;
    std::optional<QString> m_name;
    QString m_data;
};

} // namespace orvane
