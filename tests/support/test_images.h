#pragma once

// Images made by the tests themselves: encoded pictures of any size, noise that compresses badly
// (for size limits), huge PNGs streamed without ever holding their pixels, PNG headers alone,
// and a painted landscape for screenshots.

#include <QByteArray>
#include <QImage>
#include <QSize>

namespace orvane::test {

/// `image` encoded as "png" or "jpg" (quality 90 for JPEG).
QByteArray encodeImage(const QImage &image, const char *format);
/// Random-looking pixels (the same for the same size): opaque RGB, or RGBA with random alpha.
QImage noiseImage(QSize size, bool opaque = true);
/// A complete, valid 8-bit RGB PNG of `size`, all black, deflated as it is written, so a
/// 10000 × 8000 image costs kilobytes of memory.
QByteArray streamedPng(QSize size);
/// A PNG signature and header chunk claiming `size`, with no image data behind it.
QByteArray pngHeaderOnly(QSize size);
/// A landscape at dusk (sky, sun, hills, a lake), for screenshots of image views.
QImage paintedLandscape(QSize size);

} // namespace orvane::test
