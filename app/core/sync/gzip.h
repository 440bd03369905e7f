#pragma once

// gzip members (RFC 1952: header, deflate data, CRC-32 and length trailer) in and out of memory,
// through zlib. Changesets and snapshots travel compressed this way.
//
//   const QByteArray packed = gzipCompress(json);       // level 6, window 15, memory level 8
//   const QByteArray json = gzipDecompress(packed);     // GzipException when damaged

#include <QByteArray>
#include <QString>

#include <exception>

namespace orvane {

/// A gzip member that is damaged, truncated or followed by other bytes, or a zlib failure.
class GzipException : public std::exception
{
public:
    explicit GzipException(QString message)
        : m_message(std::move(message))
        , m_utf8(m_message.toUtf8())
    {
    }
    /// The error text.
    QString message() const { return m_message; }
    const char *what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QByteArray m_utf8;
};

/// One gzip member of `data`: compression level 6, window bits 15, memory level 8, the default
/// strategy.
QByteArray gzipCompress(const QByteArray &data);

/// The bytes of the one gzip member `data` holds. Throws GzipException for anything else: raw
/// deflate or zlib data, a damaged or truncated member, a wrong CRC or length, trailing bytes.
QByteArray gzipDecompress(const QByteArray &data);

} // namespace orvane
