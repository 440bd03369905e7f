#pragma once

// Every image that becomes an attachment (picked, pasted, dropped or imported) passes through
// ImagePipeline::prepare first: it refuses what is not an image or is too large to handle,
// decodes straight to a size whose longer side is at most 2560 pixels, and re-encodes the result
// as PNG when it has transparency (or when a PNG source stays at most 3 MiB) and as JPEG
// otherwise. Decoding and encoding run on a one-shot worker; preparations run one after another,
// so at most one decoded image is held at a time, and a failed one never blocks the next.
//
//   auto preparing = ImagePipeline::prepare(bytes);
//   const PreparedImage image = co_await preparing;   // UnsupportedImageException,
//                                                     // ImageTooLargeException
//   co_await AttachmentStore::write(AttachmentStore::mintId(), image.ext, image.bytes);

#include <QByteArray>
#include <QCoroTask>
#include <QSize>
#include <QString>

namespace orvane {

/// What prepare gives: the encoded image, "png" or "jpg", and its size in pixels.
struct PreparedImage {
    QByteArray bytes;
    QString ext;
    int height = 0;
    int width = 0;
};

/// What encodeRgba gives.
struct EncodedImage {
    QByteArray bytes;
    QString ext;
};

class ImagePipeline
{
public:
    ImagePipeline() = delete;

    static constexpr qint64 kMaxSourceBytes = 67108864;
    static constexpr qint64 kMaxPixels = 80000000;
    static constexpr int kMaxSide = 2560;
    static constexpr qint64 kMaxOutputBytes = 10485760;
    /// An opaque image from a PNG stays PNG up to this size.
    static constexpr qint64 kMaxOpaquePngBytes = 3145728;
    static constexpr int kJpegQuality = 85;

    /// Prepares `bytes` after every preparation started before it has ended. Call on the UI
    /// thread. Throws UnsupportedImageException or ImageTooLargeException with the reason.
    static QCoro::Task<PreparedImage> prepare(QByteArray bytes);

    /// Encodes raw RGBA pixels (4 bytes per pixel, row by row): PNG when any pixel is not fully
    /// opaque, or when the source was a PNG and the PNG is at most 3 MiB; JPEG at quality 85
    /// without the alpha channel otherwise. Runs on any thread.
    static EncodedImage encodeRgba(const QByteArray &pixels, int width, int height, bool sourceIsPng);

    /// The size an image of `source` pixels is decoded at: scaled so that its longer side is at
    /// most 2560 (never enlarged), each side rounded half away from zero and at least 1.
    static QSize targetSize(QSize source);
};

} // namespace orvane
