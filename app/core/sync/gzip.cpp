#include "core/sync/gzip.h"

#include <zlib.h>

#include <algorithm>
#include <limits>

using namespace Qt::Literals::StringLiterals;

namespace orvane {

namespace {

constexpr int kLevel = 6;
// 15 bits of window, plus 16: a gzip header and trailer instead of zlib's.
constexpr int kGzipWindowBits = 15 + 16;
constexpr int kMemoryLevel = 8;
constexpr qsizetype kChunk = 64 * 1024;
// zlib counts in 32-bit units; larger inputs are fed in slices of at most this much.
constexpr qsizetype kMaxSlice = std::numeric_limits<uInt>::max() / 2;

QString zlibText(const z_stream &stream, int code)
{
    return stream.msg ? QString::fromUtf8(stream.msg) : u"zlib error "_s + QString::number(code);
}

// Feeds the next slice of `data` from `offset` when zlib has taken the previous one.
void feed(z_stream &stream, const QByteArray &data, qsizetype &offset)
{
    if (stream.avail_in != 0 || offset >= data.size())
        return;
    const qsizetype slice = std::min(kMaxSlice, data.size() - offset);
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData() + offset));
    stream.avail_in = uInt(slice);
    offset += slice;
}

struct DeflateStream {
    z_stream stream{};
    ~DeflateStream() { deflateEnd(&stream); }
};

struct InflateStream {
    z_stream stream{};
    ~InflateStream() { inflateEnd(&stream); }
};

} // namespace

QByteArray gzipCompress(const QByteArray &data)
{
    DeflateStream deflating;
    z_stream &stream = deflating.stream;
    const int init = deflateInit2(&stream, kLevel, Z_DEFLATED, kGzipWindowBits, kMemoryLevel, Z_DEFAULT_STRATEGY);
    if (init != Z_OK)
        throw GzipException(u"Could not start gzip compression: "_s + zlibText(stream, init));

    QByteArray out;
    qsizetype offset = 0;
    int result = Z_OK;
    while (result != Z_STREAM_END) {
        feed(stream, data, offset);
        const int flush = offset >= data.size() ? Z_FINISH : Z_NO_FLUSH;
        const qsizetype written = out.size();
        out.resize(written + kChunk);
        stream.next_out = reinterpret_cast<Bytef *>(out.data() + written);
        stream.avail_out = uInt(kChunk);
        result = deflate(&stream, flush);
        out.resize(written + kChunk - qsizetype(stream.avail_out));
        if (result != Z_OK && result != Z_STREAM_END && result != Z_BUF_ERROR)
            throw GzipException(u"gzip compression failed: "_s + zlibText(stream, result));
    }
    return out;
}

QByteArray gzipDecompress(const QByteArray &data)
{
    InflateStream inflating;
    z_stream &stream = inflating.stream;
    const int init = inflateInit2(&stream, kGzipWindowBits);
    if (init != Z_OK)
        throw GzipException(u"Could not start gzip decompression: "_s + zlibText(stream, init));

    QByteArray out;
    qsizetype offset = 0;
    for (;;) {
        feed(stream, data, offset);
        const qsizetype written = out.size();
        out.resize(written + kChunk);
        stream.next_out = reinterpret_cast<Bytef *>(out.data() + written);
        stream.avail_out = uInt(kChunk);
        const int result = inflate(&stream, Z_NO_FLUSH);
        const qsizetype produced = kChunk - qsizetype(stream.avail_out);
        out.resize(written + produced);
        if (result == Z_STREAM_END)
            break;
        if (result == Z_OK)
            continue;
        // Z_BUF_ERROR: no progress was possible. With room for output that means the input ran
        // out: either the next slice is due, or the member ended early.
        if (result == Z_BUF_ERROR && stream.avail_in == 0) {
            if (offset < data.size())
                continue;
            throw GzipException(u"The gzip data is truncated"_s);
        }
        throw GzipException(u"The gzip data is damaged: "_s + zlibText(stream, result));
    }
    if (stream.avail_in != 0 || offset < data.size())
        throw GzipException(u"The gzip data is followed by other bytes"_s);
    return out;
}

} // namespace orvane
