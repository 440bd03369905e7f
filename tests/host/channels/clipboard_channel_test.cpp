/*
 * Puts nothing, text, an image and PNG data on the clipboard in turn and asks the channel each
 * time whether an image is there.
 */
#include "channel_test_support.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>

using namespace orvane;

namespace {

class HostChannelClipboard : public test::HostChannelFixture
{
protected:
    void TearDown() override
    {
        // The clipboard belongs to the whole process, so its content would otherwise reach later
        // tests.
        QGuiApplication::clipboard()->clear();
        HostChannelFixture::TearDown();
    }

    QVariant hasImage()
    {
        const auto result = call(QStringLiteral("app.orvane/clipboard"), QStringLiteral("hasImage"));
        EXPECT_TRUE(result && result->kind == MethodResult::Kind::Success);
        // An invalid value equals neither true nor false here, so a missing answer also fails the
        // caller's comparison.
        return result ? result->value : QVariant();
    }
};

TEST_F(HostChannelClipboard, HasImageOnlyWhileAnImageIsOnTheClipboard)
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    EXPECT_EQ(hasImage(), QVariant(false)) << "empty";

    clipboard->setText(QStringLiteral("just text"));
    EXPECT_EQ(hasImage(), QVariant(false)) << "text only";

    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::green);
    clipboard->setImage(image);
    EXPECT_EQ(hasImage(), QVariant(true)) << "an image";

    // Another program's PNG arrives as image data of a MIME type.
    auto *png = new QMimeData;
    QByteArray bytes;
    {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
    }
    png->setData(QStringLiteral("image/png"), bytes);
    // The clipboard takes ownership of the data, so it is not deleted here.
    clipboard->setMimeData(png);
    EXPECT_EQ(hasImage(), QVariant(true)) << "a PNG";
}

} // namespace
