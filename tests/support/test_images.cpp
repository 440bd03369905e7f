/*
 * Makes test pictures in two ways: QImage pixels are computed or painted and can then be encoded
 * by Qt, or PNG bytes are assembled by hand, chunk by chunk. The handmade PNGs share one start,
 * signature plus header chunk, and each function then appends its own data chunk and the closing
 * one. That route needs no pixel buffer, so the claimed size can far exceed the memory spent. No
 * state is kept between calls.
 */
#include "support/test_images.h"

#include <QBuffer>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QtEndian>

#include <zlib.h>

#include <cmath>
#include <stdexcept>

namespace orvane::test {

namespace {

// The length field counts the data alone, while the checksum covers type and data, so the two are
// joined before crc32 runs. Empty data is valid: IEND gets length 0 and a checksum over its four
// type bytes.
void appendChunk(QByteArray &png, const char type[4], const QByteArray &data)
{
    char length[4];
    qToBigEndian<quint32>(quint32(data.size()), length);
    png.append(length, 4);
    QByteArray typed(type, 4);
    typed.append(data);
    png.append(typed);
    char crc[4];
    qToBigEndian<quint32>(quint32(crc32(0, reinterpret_cast<const Bytef *>(typed.constData()), uInt(typed.size()))),
                          crc);
    png.append(crc, 4);
}

QByteArray header(QSize size, char colourType)
{
    // Width and height fill bytes 0 to 7; the last three bytes (compression, filter, interlace)
    // stay 0, which means the standard methods and no interlacing.
    QByteArray ihdr(13, '\0');
    qToBigEndian<quint32>(quint32(size.width()), ihdr.data());
    qToBigEndian<quint32>(quint32(size.height()), ihdr.data() + 4);
    ihdr[8] = 8; // bit depth
    ihdr[9] = colourType;
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    appendChunk(png, "IHDR", ihdr);
    return png;
}

} // namespace

QByteArray encodeImage(const QImage &image, const char *format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, format, QByteArrayView(format) == "jpg" ? 90 : -1))
        throw std::runtime_error("the test image could not be encoded");
    return bytes;
}

QImage noiseImage(QSize size, bool opaque)
{
    QImage image(size, opaque ? QImage::Format_RGB32 : QImage::Format_ARGB32);
    // Seeding from the size alone makes the noise repeatable: 64 × 64 mixes 64 * 31 + 64 = 2048
    // into the constant.
    quint32 state = 0x9e3779b9u ^ quint32(size.width() * 31 + size.height());
    for (int y = 0; y < size.height(); ++y) {
        auto *line = reinterpret_cast<quint32 *>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            state = state * 1664525u + 1013904223u;
            // Format_RGB32 expects 0xff in the top byte, so the random alpha is overwritten there.
            line[x] = opaque ? (state | 0xff000000u) : state;
        }
    }
    return image;
}

QByteArray streamedPng(QSize size)
{
    QByteArray png = header(size, 2);
    z_stream stream{};
    deflateInit(&stream, Z_BEST_SPEED);
    // One filter byte and the row's RGB values; every row is the same black line.
    const QByteArray row(qsizetype(size.width()) * 3 + 1, '\0');
    QByteArray compressed;
    char out[65536];
    for (int y = 0; y < size.height(); ++y) {
        stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(row.constData()));
        stream.avail_in = uInt(row.size());
        // Only the last row ends the zlib stream: with height 3, rows 0 and 1 pass Z_NO_FLUSH and
        // row 2 passes Z_FINISH. A completely filled output buffer may mean more is pending, so
        // deflate repeats until it leaves room.
        const int flush = y + 1 == size.height() ? Z_FINISH : Z_NO_FLUSH;
        do {
            stream.next_out = reinterpret_cast<Bytef *>(out);
            stream.avail_out = sizeof out;
            deflate(&stream, flush);
            compressed.append(out, qsizetype(sizeof out - stream.avail_out));
        } while (stream.avail_out == 0);
    }
    deflateEnd(&stream);
    appendChunk(png, "IDAT", compressed);
    appendChunk(png, "IEND", {});
    return png;
}

QByteArray pngHeaderOnly(QSize size)
{
    QByteArray png = header(size, 2);
    // A reader stops at the first data chunk to report the size; what it holds is never read.
    appendChunk(png, "IDAT", QByteArray(16, '\0'));
    appendChunk(png, "IEND", {});
    return png;
}

QImage paintedLandscape(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal w = size.width();
    const qreal h = size.height();
    QLinearGradient sky(0, 0, 0, h * 0.62);
    sky.setColorAt(0, QColor(0x2b, 0x3a, 0x67));
    sky.setColorAt(0.55, QColor(0xc9, 0x6f, 0x5a));
    sky.setColorAt(1, QColor(0xf2, 0xb8, 0x6b));
    // A new QImage has uninitialised pixels, so the sky fills the whole area, even where later
    // layers hide it.
    painter.fillRect(QRectF(0, 0, w, h), sky);
    QRadialGradient sun(QPointF(w * 0.68, h * 0.52), h * 0.2);
    sun.setColorAt(0, QColor(255, 236, 190));
    sun.setColorAt(0.35, QColor(255, 214, 150, 230));
    sun.setColorAt(1, QColor(255, 200, 140, 0));
    painter.setPen(Qt::NoPen);
    painter.setBrush(sun);
    painter.drawEllipse(QPointF(w * 0.68, h * 0.52), h * 0.2, h * 0.2);
    // Ridges of a few overlapping waves, so that no two summits look alike.
    const auto hills = [&](qreal base, qreal amplitude, qreal phase, QColor colour) {
        QPainterPath path(QPointF(0, h));
        for (int i = 0; i <= 96; ++i) {
            const qreal t = i / 96.0;
            // The weights add up to 1, so the ridge stays between base - amplitude and base: 0.66
            // and 0.1 keep it from 0.56 h to 0.66 h.
            const qreal wave = 0.55 * std::sin(t * 7.1 + phase) + 0.3 * std::sin(t * 17.3 + 2 * phase)
                               + 0.15 * std::sin(t * 41.0 + 3 * phase);
            path.lineTo(w * t, h * base - amplitude * h * (0.5 + 0.5 * wave));
        }
        path.lineTo(w, h);
        path.closeSubpath();
        painter.setBrush(colour);
        painter.drawPath(path);
    };
    hills(0.66, 0.1, 0.4, QColor(0x5a, 0x4a, 0x6e));
    hills(0.72, 0.07, 2.1, QColor(0x3d, 0x3a, 0x55));
    QLinearGradient lake(0, h * 0.74, 0, h);
    lake.setColorAt(0, QColor(0xd9, 0x93, 0x6a));
    lake.setColorAt(1, QColor(0x26, 0x2c, 0x48));
    painter.fillRect(QRectF(0, h * 0.74, w, h * 0.26), lake);
    // The sun's glitter on the water, narrowing towards the shore.
    for (int i = 0; i < 9; ++i) {
        // Strip 0 is 0.11 w wide at 0.755 h with alpha 170, strip 8 is 0.038 w at 0.915 h with
        // alpha 50; the front hills, painted later, cover the lowest.
        painter.setBrush(QColor(255, 228, 180, 170 - i * 15));
        const qreal width = w * (0.11 - i * 0.009);
        painter.drawRoundedRect(QRectF(w * 0.68 - width / 2, h * (0.755 + i * 0.02), width, h * 0.004), 2, 2);
    }
    hills(0.9, 0.05, 5.0, QColor(0x1e, 0x22, 0x30));
    painter.end();
    return image;
}

} // namespace orvane::test
