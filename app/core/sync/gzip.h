#pragma once

// gzip members (RFC 1952: header, deflate data, CRC-32 and length trailer) in and out of memory,
// through zlib. Changesets and snapshots travel compressed this way.
//
//   const QByteArray packed = gzipCompress(json);       // level 6, window 15, memory level 8
//   const QByteArray json = gzipDecompress(packed);     // GzipException when damaged

#include "platform/errors/message_exception.h"

#include <QByteArray>

namespace orvane {

/// A gzip member that is damaged, truncated or followed by other bytes, or a zlib failure.
class GzipException : public MessageException
{
public:
    using MessageException::MessageException;
};

/// One gzip member of `data`: compression level 6, window bits 15, memory level 8, the default
/// strategy.
QByteArray gzipCompress(const QByteArray &data);

/// The bytes of the one gzip member `data` holds. Throws GzipException for anything else: raw
/// deflate or zlib data, a damaged or truncated member, a wrong CRC or length, trailing bytes.
QByteArray gzipDecompress(const QByteArray &data);

} // namespace orvane
