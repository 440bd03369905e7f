/*
 * Drives the image pipeline from source bytes to a prepared picture and checks size, format,
 * refusals and order. Preparing decodes the bytes, applies a stored rotation, shrinks the picture
 * where needed and encodes it again as PNG or JPEG. The size and format rules can also be called
 * directly, which pins down their edge cases without a full run. Refusals arrive as exceptions
 * whose messages are compared word for word. Preparations share one queue, so a later one waits
 * for those started before it.
 */
#include "core/media/image_exceptions.h"
#include "core/media/image_pipeline.h"

#include "support/qt_printers.h"
#include "support/sync_wait.h"
#include "support/test_images.h"

#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace orvane;
using namespace orvane::test;
using namespace Qt::Literals::StringLiterals;

namespace {

// Bytes that cannot be decoded give a null image, whose size then fails the caller's comparison.
QImage decoded(const QByteArray &bytes)
{
    QImage image;
    image.loadFromData(bytes);
    return image;
}

// The message of the failure of type E that preparing `bytes` ends with.
template<typename E>
QString failureOf(const QByteArray &bytes)
{
    // The clause for E stands first because the first match wins, and std::exception would also
    // catch an E derived from it. Success and a foreign exception are both recorded as test
    // failures.
    try {
        syncWait(ImagePipeline::prepare(bytes));
        ADD_FAILURE() << "the preparation succeeded";
    } catch (const E &e) {
        return e.message();
    } catch (const std::exception &e) {
        ADD_FAILURE() << "another failure: " << e.what();
    }
    return {};
}

// A JPEG stored sideways with an EXIF orientation that turns it upright, as cameras write them.
QByteArray sidewaysJpeg(QSize stored)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpg");
    // For JPEG, Qt stores the rotation as metadata and leaves the pixels as they are, so a reader
    // that ignores it sees the picture lying on its side.
    writer.setTransformation(QImageIOHandler::TransformationRotate90);
    if (!writer.write(noiseImage(stored)))
        ADD_FAILURE() << writer.errorString().toStdString();
    return bytes;
}

// An opaque picture with one pixel made fully transparent.
QImage withOneClearPixel(QImage image)
{
    // The format needs an alpha channel before the pixel is set, or its transparency would be
    // lost. The image came in by value, so the caller's copy stays opaque.
    image = image.convertToFormat(QImage::Format_ARGB32);
    image.setPixel(3, 3, qRgba(10, 20, 30, 0));
    return image;
}

} // namespace

// Runs whole preparations, so the reported size and the size of the encoded picture are both put
// to the test.
TEST(ImagePipelineSizes, DecodesAtMost2560OnTheLongerSideAndNeverEnlarges)
{
    // The longer side sets the factor: 4000×3000 is scaled by 0.64 to 2560×1920. The sideways
    // photo is turned first, so 3000×2000 counts as 2000×3000 and ends at 1707×2560, from 1706.67.
    // The 10000×8000 case has exactly 80,000,000 pixels, which is still accepted.
    const struct {
        const char *what;
        QByteArray bytes;
        QSize prepared;
    } cases[] = {
        {"a 4000 × 3000 JPEG photo", encodeImage(noiseImage(QSize(4000, 3000)), "jpg"), QSize(2560, 1920)},
        {"a 1000 × 800 image", encodeImage(noiseImage(QSize(1000, 800)), "jpg"), QSize(1000, 800)},
        {"a 10000 × 10 banner", streamedPng(QSize(10000, 10)), QSize(2560, 3)},
        {"10 × 100000, within the pixel limit", streamedPng(QSize(10, 100000)), QSize(1, 2560)},
        {"10000 × 8000, exactly at the pixel limit", streamedPng(QSize(10000, 8000)), QSize(2560, 2048)},
        {"a 3000 × 2000 photo taken upright", sidewaysJpeg(QSize(3000, 2000)), QSize(1707, 2560)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        PreparedImage image;
        try {
            image = syncWait(ImagePipeline::prepare(c.bytes));
        } catch (const std::exception &e) {
            // An exception is noted against its own row and the loop goes on, so one refusal does
            // not hide the remaining cases.
            ADD_FAILURE() << e.what();
            continue;
        }
        EXPECT_EQ(QSize(image.width, image.height), c.prepared);
        EXPECT_EQ(decoded(image.bytes).size(), c.prepared) << "the bytes hold the size reported";
    }
}

// 5120×5 halves to 2.5, which has to become 3; rounding halves to even would give 2. The lower
// bound of one pixel keeps very thin pictures from vanishing.
TEST(ImagePipelineSizes, TargetSizeRoundsHalvesAwayFromZeroAndKeepsOnePixel)
{
    EXPECT_EQ(ImagePipeline::targetSize(QSize(4000, 3000)), QSize(2560, 1920));
    EXPECT_EQ(ImagePipeline::targetSize(QSize(10000, 10)), QSize(2560, 3)) << "2.56 rounds to 3";
    EXPECT_EQ(ImagePipeline::targetSize(QSize(10, 100000)), QSize(1, 2560)) << "0.256 is kept at 1";
    EXPECT_EQ(ImagePipeline::targetSize(QSize(5120, 5)), QSize(2560, 3)) << "2.5 rounds up";
    EXPECT_EQ(ImagePipeline::targetSize(QSize(2560, 2560)), QSize(2560, 2560));
}

TEST(ImagePipelineFormats, TransparencyKeepsPngAndLargeOpaqueImagesBecomeJpeg)
{
    // Noise hardly compresses, so 1200×1200 pixels with three colour bytes, 4,320,000 in all, stay
    // above the 3,145,728 bytes of 3 MiB as a PNG.
    const QImage opaque = noiseImage(QSize(1200, 1200));
    const struct {
        const char *what;
        QByteArray bytes;
        const char *ext;
    } cases[] = {
        {"a PNG with one transparent pixel, far above 3 MiB as PNG", encodeImage(withOneClearPixel(opaque), "png"),
         "png"},
        {"an opaque PNG whose re-encoding passes 3 MiB", encodeImage(opaque, "png"), "jpg"},
        {"a small opaque PNG", encodeImage(noiseImage(QSize(100, 100)), "png"), "png"},
        {"an opaque JPEG", encodeImage(noiseImage(QSize(100, 100)), "jpg"), "jpg"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const PreparedImage image = syncWait(ImagePipeline::prepare(c.bytes));
        EXPECT_EQ(image.ext, QString::fromLatin1(c.ext));
        QBuffer buffer;
        buffer.setData(image.bytes);
        // The real format is detected from the bytes, so a wrong extension would show. Qt calls it
        // "jpeg" where the pipeline says "jpg".
        EXPECT_EQ(QImageReader(&buffer).format(), image.ext == u"jpg"_s ? QByteArray("jpeg") : QByteArray("png"));
    }
}

// Any alpha byte below 255 forces PNG; for fully opaque pixels the last argument decides between
// the two formats.
TEST(ImagePipelineFormats, EncodeRgbaChoosesByAlphaAndSource)
{
    const QImage opaque = noiseImage(QSize(64, 48)).convertToFormat(QImage::Format_RGBA8888);
    // Copies the pixels as they lie in memory. Each row takes 64 × 4 = 256 bytes, so there is no
    // padding, and 48 rows make 12,288 bytes.
    const QByteArray pixels(reinterpret_cast<const char *>(opaque.constBits()), opaque.sizeInBytes());
    QByteArray clear = pixels;
    // With four bytes per pixel, byte 7 is the alpha of the second pixel, the one read back below
    // at (1, 0).
    clear[7] = char(254);
    EXPECT_EQ(ImagePipeline::encodeRgba(pixels, 64, 48, false).ext, u"jpg"_s);
    EXPECT_EQ(ImagePipeline::encodeRgba(pixels, 64, 48, true).ext, u"png"_s);
    const EncodedImage kept = ImagePipeline::encodeRgba(clear, 64, 48, false);
    EXPECT_EQ(kept.ext, u"png"_s) << "an alpha byte of 254 is transparency";
    const QImage back = decoded(kept.bytes).convertToFormat(QImage::Format_RGBA8888);
    EXPECT_EQ(qAlpha(back.pixel(1, 0)), 254);
    // 64×47 would need 12,032 bytes, not 12,288; a buffer that does not fit the given size is
    // refused.
    EXPECT_THROW(ImagePipeline::encodeRgba(pixels, 64, 47, false), std::invalid_argument);
}

TEST(ImagePipelineLimits, RefusesWithTheReason)
{
    EXPECT_EQ(failureOf<UnsupportedImageException>(QByteArray(7, 'x')), u"too short"_s);
    // These eight bytes are just long enough to pass the length check that stops seven, so the
    // decoder is what refuses them.
    const QString junk = failureOf<UnsupportedImageException>(QByteArray("notimage"));
    EXPECT_TRUE(junk.startsWith(u"undecodable: "_s)) << junk.toStdString();
    EXPECT_GT(junk.size(), 13) << "the error's type follows";
    // One row more than the largest picture accepted above: 80,010,000 pixels.
    EXPECT_EQ(failureOf<ImageTooLargeException>(pngHeaderOnly(QSize(10000, 8001))), u"10000×8001 pixels"_s);
    // The limit is 67,108,864 bytes, or 64 MiB. The zeros are no image either, so this message
    // shows that the size is checked before decoding.
    EXPECT_EQ(failureOf<ImageTooLargeException>(QByteArray(ImagePipeline::kMaxSourceBytes + 1, '\0')),
              u"source is 67108865 bytes"_s);

    // The exact output size depends on the PNG encoder, so only the form of the message is fixed
    // and the number is compared with the limit.
    const QString output = failureOf<ImageTooLargeException>(encodeImage(noiseImage(QSize(1800, 1800), false), "png"));
    const auto match = QRegularExpression(u"^output is (\\d+) bytes$"_s).match(output);
    ASSERT_TRUE(match.hasMatch()) << output.toStdString();
    EXPECT_GT(match.captured(1).toLongLong(), ImagePipeline::kMaxOutputBytes);
}

TEST(ImagePipelineLimits, TheTextFormsNameTheException)
{
    EXPECT_EQ(UnsupportedImageException(u"too short"_s).toString(), u"UnsupportedImageException: too short"_s);
    EXPECT_STREQ(ImageTooLargeException(u"output is 1 bytes"_s).what(), "ImageTooLargeException: output is 1 bytes");
}

// The large picture is started first and the small one last, so without the queue the small one
// could overtake.
TEST(ImagePipelineChain, PreparationsFinishInStartOrderAndAFailureDoesNotBlockTheNext)
{
    auto order = std::make_shared<std::vector<int>>();
    auto failures = std::make_shared<std::vector<int>>();
    // The coroutine reaches its captures through this lambda object, so the object must outlive
    // the tasks. The bytes are taken by value and live in the coroutine itself.
    const auto run = [order, failures](int index, QByteArray bytes) -> QCoro::Task<void> {
        try {
            auto preparing = ImagePipeline::prepare(std::move(bytes));
            co_await preparing;
        } catch (const UnsupportedImageException &) {
            failures->push_back(index);
        }
        // Runs after a failure as well, so the order lists every preparation that ended, not just
        // the successful ones.
        order->push_back(index);
    };
    const QByteArray large = encodeImage(noiseImage(QSize(3000, 2000)), "jpg");
    const QByteArray small = encodeImage(noiseImage(QSize(40, 30)), "png");
    auto first = run(0, large);
    auto second = run(1, QByteArray(7, 'x')); // fails at once when its turn comes
    auto third = run(2, small);
    // Waiting for the last one first leaves the order to the pipeline instead of imposing it from
    // here.
    syncWait(std::move(third));
    syncWait(std::move(first));
    syncWait(std::move(second));
    EXPECT_EQ(*order, (std::vector<int>{0, 1, 2})) << "the small image waits for the large one";
    EXPECT_EQ(*failures, std::vector<int>{1});
}
