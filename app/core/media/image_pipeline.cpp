/*
 * Turns image bytes into a size-limited PNG or JPEG, one preparation at a time. prepare puts its
 * own completion at the end of a shared chain and waits for the one it replaced; prepareNow then
 * checks the byte count and hands decoding and encoding to a worker thread. The worker returns
 * either an image or a captured exception, which is thrown again on the awaiting side. The chain
 * is a plain static without a lock, so calls to prepare belong on one thread.
 */
#include "core/media/image_pipeline.h"

#include "core/media/image_exceptions.h"
#include "platform/async/completion.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QCoroFuture>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QtConcurrent>

#include <algorithm>
#include <cmath>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>

namespace orvane {

namespace {

// The end of the last preparation started; the next one waits for it, however it ended.
std::shared_ptr<Completion> &chain()
{
    // Starts out completed, so the first preparation has nothing to wait for.
    static std::shared_ptr<Completion> last = [] {
        auto done = std::make_shared<Completion>();
        done->complete();
        return done;
    }();
    return last;
}

QString readerErrorName(QImageReader::ImageReaderError error)
{
    switch (error) {
    case QImageReader::FileNotFoundError:
        return QStringLiteral("FileNotFoundError");
    case QImageReader::DeviceError:
        return QStringLiteral("DeviceError");
    case QImageReader::UnsupportedFormatError:
        return QStringLiteral("UnsupportedFormatError");
    case QImageReader::InvalidDataError:
        return QStringLiteral("InvalidDataError");
    case QImageReader::UnknownError:
        break;
    }
    return QStringLiteral("UnknownError");
}

UnsupportedImageException undecodable(const QImageReader &reader)
{
    return UnsupportedImageException(QStringLiteral("undecodable: ") + readerErrorName(reader.error()));
}

QByteArray encode(const QImage &image, const char *format, int quality)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setQuality(quality);
    if (!writer.write(image))
        throw UnsupportedImageException(QStringLiteral("unencodable: ") + writer.errorString());
    return bytes;
}

// The decoding half of a preparation, from the header to the pixels at the target size; the
// codec's reader and its buffer go away with this frame, also when it throws.
QImage decodeAtTargetSize(const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // Photos come out upright; the limits below apply to the image as stored.
    reader.setAutoTransform(true);
    if (!reader.canRead())
        throw undecodable(reader);
    // Asked for before the pixels are read, so that an oversized image is refused before it is
    // decoded. Without a valid size the limit could not be checked, so that is refused as well.
    const QSize size = reader.size();
    if (!size.isValid())
        throw undecodable(reader);
    if (size.width() < 1 || size.height() < 1)
        throw UnsupportedImageException(QStringLiteral("empty image"));
    // Widened before multiplying: 65536 × 65536 does not fit in an int.
    if (qint64(size.width()) * size.height() > ImagePipeline::kMaxPixels)
        throw ImageTooLargeException(QStringLiteral("%1×%2 pixels").arg(size.width()).arg(size.height()));
    const QSize target = ImagePipeline::targetSize(size);
    // Scaling is left to the reader, which lets codecs that can do so decode straight to the
    // smaller size.
    if (target != size)
        reader.setScaledSize(target);
    QImage frame;
    if (!reader.read(&frame))
        throw undecodable(reader);
    // Fixes the byte order to R, G, B, A, which encodeRgba relies on when it looks for alpha.
    QImage pixels = frame.convertToFormat(QImage::Format_RGBA8888);
    if (pixels.isNull() || pixels.width() < 1 || pixels.height() < 1)
        throw UnsupportedImageException(QStringLiteral("no pixel data"));
    return pixels;
}

// Carries a failure out of the worker as a value. Qt Concurrent would replace an exception that is
// not a QException with QUnhandledException, and the caller would lose its type.
struct Outcome {
    std::optional<PreparedImage> image;
    std::exception_ptr error;
};

// Steps that work on pixels, off the UI thread.
Outcome prepareOnWorker(const QByteArray &bytes, bool sourceIsPng)
{
    Outcome outcome;
    try {
        QImage pixels = decodeAtTargetSize(bytes);
        // Read from the decoded image, not from targetSize: a quarter turn applied by the
        // auto-transform swaps the two sides.
        const int width = pixels.width();
        const int height = pixels.height();
        // Four bytes per pixel with no padding: RGBA rows are always a whole number of words.
        const QByteArray view = QByteArray::fromRawData(reinterpret_cast<const char *>(pixels.constBits()),
                                                        qsizetype(pixels.sizeInBytes()));
        EncodedImage encoded = ImagePipeline::encodeRgba(view, width, height, sourceIsPng);
        // Frees the pixels before the result is stored. The view does not own them, so it must not
        // be read from here on.
        pixels = QImage();
        if (encoded.bytes.size() > ImagePipeline::kMaxOutputBytes)
            throw ImageTooLargeException(QStringLiteral("output is %1 bytes").arg(encoded.bytes.size()));
        outcome.image = PreparedImage{std::move(encoded.bytes), encoded.ext, height, width};
    } catch (...) {
        outcome.error = std::current_exception();
    }
    return outcome;
}

QCoro::Task<PreparedImage> prepareNow(QByteArray bytes)
{
    // Checked only when this preparation's turn has come, so even a refused image waits for those
    // before it.
    if (bytes.size() > ImagePipeline::kMaxSourceBytes)
        throw ImageTooLargeException(QStringLiteral("source is %1 bytes").arg(bytes.size()));
    if (bytes.size() < 8)
        throw UnsupportedImageException(QStringLiteral("too short"));
    const bool sourceIsPng = bytes.startsWith("\x89PNG");
    auto job = QtConcurrent::run(prepareOnWorker, bytes, sourceIsPng);
    Outcome outcome = co_await job;
    if (outcome.error)
        std::rethrow_exception(outcome.error);
    co_return std::move(*outcome.image);
}

QCoro::Task<PreparedImage> prepareAfter(QByteArray bytes, std::shared_ptr<Completion> previous,
                                        std::shared_ptr<Completion> mine)
{
    auto waiting = Completion::wait(std::move(previous));
    co_await waiting;
    // Result and error are held back until the completion has been posted. Throwing at once would
    // skip that, and every later preparation would wait for ever.
    std::optional<PreparedImage> image;
    std::exception_ptr error;
    try {
        auto preparing = prepareNow(std::move(bytes));
        image = co_await preparing;
    } catch (...) {
        error = std::current_exception();
    }
    // The next preparation starts on the next turn, whatever became of this one: its caller hears
    // of this one's end first, so that preparations end in the order they were started.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [mine] { mine->complete(); }, Qt::QueuedConnection);
    if (error)
        std::rethrow_exception(error);
    co_return std::move(*image);
}

} // namespace

QCoro::Task<PreparedImage> ImagePipeline::prepare(QByteArray bytes)
{
    auto mine = std::make_shared<Completion>();
    // The place in the queue is taken during the call itself. With calls A, B and C, B waits for
    // A's completion and C for B's.
    std::shared_ptr<Completion> previous = std::exchange(chain(), mine);
    return prepareAfter(std::move(bytes), std::move(previous), std::move(mine));
}

QSize ImagePipeline::targetSize(QSize source)
{
    const int longer = std::max(source.width(), source.height());
    if (longer <= 0)
        return source;
    // Never enlarges, since the scale stops at 1. A source twice kMaxSide long gets 0.5, so a
    // shorter side of 301 becomes 151; a very thin image keeps at least one pixel.
    const double scale = std::min(1.0, double(kMaxSide) / longer);
    const auto side = [scale](int length) { return std::max(1, int(std::lround(length * scale))); };
    return {side(source.width()), side(source.height())};
}

EncodedImage ImagePipeline::encodeRgba(const QByteArray &pixels, int width, int height, bool sourceIsPng)
{
    // The QImage below reads the caller's buffer without copying it, so a buffer of the wrong
    // length has to be refused here.
    if (width < 1 || height < 1 || pixels.size() != qint64(width) * height * 4)
        throw std::invalid_argument("encodeRgba: the pixels do not match the size");
    const QImage image(reinterpret_cast<const uchar *>(pixels.constData()), width, height, width * 4,
                       QImage::Format_RGBA8888);
    bool transparent = false;
    const auto *data = reinterpret_cast<const uchar *>(pixels.constData());
    // Alpha is the fourth byte of each pixel; one value below 255 settles the question.
    for (qsizetype i = 3; i < pixels.size(); i += 4) {
        if (data[i] != 255) {
            transparent = true;
            break;
        }
    }
    // JPEG has no alpha, so a transparent image stays PNG whatever its size. An opaque one from a
    // PNG source stays PNG up to kMaxOpaquePngBytes and otherwise falls through to JPEG; opaque
    // images from other sources go straight there.
    if (transparent || sourceIsPng) {
        QByteArray png = encode(image, "png", -1);
        if (transparent || png.size() <= kMaxOpaquePngBytes)
            return {std::move(png), QStringLiteral("png")};
    }
    return {encode(image.convertToFormat(QImage::Format_RGB888), "jpg", kJpegQuality), QStringLiteral("jpg")};
}

} // namespace orvane
