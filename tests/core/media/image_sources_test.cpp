/*
 * Checks the ways an image can enter the app: a question to the host about the clipboard, the
 * clipboard's content itself and a file picked in a dialog. The probe gives a plain yes or no and
 * treats every failure as no. The other two give the bytes or an empty optional, which means there
 * was nothing to take. A picked file that cannot be read is an error instead and throws.
 */
#include "core/media/image_exceptions.h"
#include "core/media/image_sources.h"

#include "core/app/host_channel_fixture.h"
#include "support/qt_printers.h"
#include "support/sync_wait.h"
#include "support/test_images.h"
#include "support/ui/fake_prompts.h"

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

using namespace orvane;
using namespace orvane::test;
using namespace Qt::Literals::StringLiterals;

namespace {

// Adds nothing to the base fixture, which records the calls and scripts the host's answers; it
// just gives these tests a suite name of their own.
class ImageSourcesClipboardProbe : public HostChannelTest
{
};

} // namespace

TEST_F(ImageSourcesClipboardProbe, AsksTheHostAndTakesOnlyTrueAsYes)
{
    // An empty optional makes the host fail, while an empty variant is a real answer without a
    // value. The text row is there because a variant holding "true" converts to a true bool, so
    // the type has to be checked too.
    const struct {
        const char *what;
        std::optional<QVariant> answer;
        bool expected;
    } cases[] = {
        {"the host says true", QVariant(true), true},
        {"the host says false", QVariant(false), false},
        {"the host answers nothing", QVariant(), false},
        {"the host answers a text", QVariant(u"true"_s), false},
        {"the host fails", std::nullopt, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // The record keeps growing across rows, and the count below expects the call of this row
        // alone.
        calls.clear();
        if (c.answer)
            answerWith(ImageSources::clipboardChannel(), *c.answer);
        else
            failWith(ImageSources::clipboardChannel());
        EXPECT_EQ(syncWait(ImageSources::clipboardHasImage()), c.expected);
        ASSERT_EQ(calls.size(), 1);
        EXPECT_EQ(calls[0].channel, u"app.orvane/clipboard"_s);
        EXPECT_EQ(calls[0].method, u"hasImage"_s);
    }
}

TEST_F(ImageSourcesClipboardProbe, WithoutAHostThereIsNoImage)
{
    EXPECT_FALSE(syncWait(ImageSources::clipboardHasImage())) << "no handler";
    // Takes away the messenger itself, where the line before merely had no one listening on the
    // channel.
    AppMessenger::set(nullptr);
    EXPECT_FALSE(syncWait(ImageSources::clipboardHasImage())) << "no host at all";
}

TEST(ImageSourcesClipboard, GivesTheImageOnTheClipboardOrNothing)
{
    // The clipboard is shared by the whole process, so the test sets its content before each read
    // and empties it at the end.
    QClipboard *clipboard = QGuiApplication::clipboard();
    clipboard->setText(u"just words"_s);
    EXPECT_EQ(syncWait(ImageSources::clipboardImage()), std::nullopt) << "text is no image";

    clipboard->clear();
    EXPECT_EQ(syncWait(ImageSources::clipboardImage()), std::nullopt) << "an empty clipboard";

    const QImage picture = noiseImage(QSize(33, 21));
    clipboard->setImage(picture);
    const std::optional<QByteArray> copied = syncWait(ImageSources::clipboardImage());
    ASSERT_TRUE(copied.has_value());
    EXPECT_TRUE(copied->startsWith("\x89PNG")) << "a picture is handed over as PNG";
    // Decoding may choose another pixel format, so the picture is brought to RGB32 before the
    // pixels are compared.
    EXPECT_EQ(QImage::fromData(*copied).convertToFormat(QImage::Format_RGB32), picture);

    // The bytes a program put there as PNG come back unchanged.
    const QByteArray png = encodeImage(noiseImage(QSize(8, 8)), "png");
    // The clipboard takes ownership of this object in setMimeData, so it must not be deleted here.
    auto *data = new QMimeData;
    data->setData(u"image/png"_s, png);
    clipboard->setMimeData(data);
    EXPECT_EQ(syncWait(ImageSources::clipboardImage()), std::optional<QByteArray>(png));
    clipboard->clear();
}

TEST(ImageSourcesPick, ReadsThePickedFileOrGivesNothingWhenCancelled)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"photo.jpg"_s);
    const QByteArray jpeg = encodeImage(noiseImage(QSize(20, 10)), "jpg");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(jpeg);
    // Closing flushes the written bytes, so the pick below reads the whole file.
    file.close();

    FakePrompts prompts;
    prompts.answerFile(path);
    EXPECT_EQ(syncWait(ImageSources::pick(prompts)), std::optional<QByteArray>(jpeg));
    ASSERT_EQ(prompts.fileDialogs().size(), 1);
    EXPECT_EQ(prompts.fileDialogs()[0].kind, FileDialogKind::openFile);
    EXPECT_TRUE(prompts.fileDialogs()[0].nameFilters.join(u' ').contains(u"*.png"_s));

    prompts.answerFile(std::nullopt);
    EXPECT_EQ(syncWait(ImageSources::pick(prompts)), std::nullopt) << "cancelled";

    // Nothing was ever written under this name. The exception keeps a failed read apart from a
    // cancelled dialog, which gives an empty optional.
    prompts.answerFile(dir.filePath(u"gone.png"_s));
    EXPECT_THROW(syncWait(ImageSources::pick(prompts)), ImageReadException) << "a file that went away";
}
