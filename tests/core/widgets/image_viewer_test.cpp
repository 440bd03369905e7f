/*
 * Checks the image viewer from its zoom arithmetic up to the overlay on screen. The zoom tests
 * call ImageViewerModel directly and need no window. The view tests use ViewerStage, which stores
 * an attachment in a temporary folder, starts showImageViewer as a task and waits for the image
 * item; closing the viewer is what completes that task. Input goes in through the window and
 * results are read from the model and the QML items, so both sides have to agree.
 */
#include "core/widgets/image_viewer.h"
#include "core/widgets/image_viewer_model.h"
#include "core/widgets/note_image_providers.h"

#include "core/app/app_folders.h"
#include "core/data/attachments/attachment_store.h"
#include "support/qt_printers.h"
#include "support/started_task.h"
#include "support/sync_wait.h"
#include "support/test_images.h"

#include "prompt_stage.h"

#include <QTemporaryDir>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <cmath>

using namespace orvane;
using namespace orvane::test;
using namespace Qt::Literals::StringLiterals;

namespace {

// The one attachment id that ViewerStage writes; a URL with another id leads to a missing file.
const QString kId = QString(32, u'e');

// The page with the UiHost, an attachment on disk, and the viewer opened on it.
class ViewerStage
{
public:
    // Redirects the folders before the write, and waits for the write so that the file exists when
    // a test opens the viewer.
    ViewerStage()
    {
        AppFolders::setRootsForTesting(dir.filePath(u"data"_s), dir.filePath(u"support"_s), dir.filePath(u"tmp"_s));
        syncWait(AttachmentStore::write(kId, u"png"_s, encodeImage(noiseImage(QSize(300, 400)), "png")));
    }
    ~ViewerStage() { AppFolders::resetRootsForTesting(); }

    /// Opens the viewer and waits for its entrance; the image view, or null.
    QQuickItem *open(const QUrl &image, const QString &alt)
    {
        // A second call replaces the earlier task, so a test that reopens the viewer first waits
        // until the previous one is done and gone.
        viewing = std::make_unique<StartedTask<void>>(showImageViewer(image, alt));
        return stage.shown(u"imageViewerImage"_s);
    }
    // Looks the model up from the topmost request on every call, since a new opening has a new
    // request. Null when the top request is not an image viewer, so tests use it while the viewer
    // is open.
    ImageViewerModel *model() const
    {
        auto *request = qobject_cast<ImageViewerRequest *>(stage.service()->top());
        return request ? request->model() : nullptr;
    }
    QQuickItem *item(const QString &name) { return stage.ui.find(name); }
    /// Clicks at the middle of the item named `name` and lets the 160 ms fade end.
    void clickAndFade(const QString &name)
    {
        stage.ui.click(item(name));
        QTest::qWait(250);
        stage.ui.settle();
    }
    // Polls the QML Image status, where 1 is Ready and 3 is Error; false after 5 s. The image item
    // must exist, so call open() first.
    bool waitForStatus(int status)
    {
        return QTest::qWaitFor([&] { return item(u"imageViewerImage"_s)->property("status").toInt() == status; },
                               5000);
    }

    QTemporaryDir dir;
    PromptStage stage{QSize(1000, 700)};
    // Declared last and so destroyed first, while the stage that shows the viewer still exists.
    std::unique_ptr<StartedTask<void>> viewing;
};

} // namespace

TEST(ImageViewerZoom, WheelFactorIsExponentialInTheScrolledPixels)
{
    // The factor is e^(-0.0015 × pixels): 100 pixels down give e^-0.15, about 0.8607, which zooms
    // out, and the same distance up gives the inverse.
    EXPECT_DOUBLE_EQ(ImageViewerModel::wheelFactor(100), std::exp(-0.15));
    EXPECT_NEAR(ImageViewerModel::wheelFactor(100), 0.8607, 0.0001);
    EXPECT_DOUBLE_EQ(ImageViewerModel::wheelFactor(-100), std::exp(0.15));
    // A notch is 120 units of angle. Three lines make 100 pixels and six make 200, and the sign is
    // turned so that down is positive. When the device reports pixels, the angle and the line
    // count are ignored.
    EXPECT_DOUBLE_EQ(ImageViewerModel::wheelPixels({}, QPoint(0, -120), 3), 100) << "a notch down, 3 lines";
    EXPECT_DOUBLE_EQ(ImageViewerModel::wheelPixels({}, QPoint(0, 120), 6), -200) << "a notch up, 6 lines";
    EXPECT_DOUBLE_EQ(ImageViewerModel::wheelPixels(QPointF(0, -30), QPoint(0, -120), 3), 30)
        << "a touchpad's pixels win";
}

TEST(ImageViewerZoom, ZoomAtKeepsThePointAndClampsBetween1And8)
{
    const QPointF pointer(300, 200);
    const ViewTransform zoomed{1.5, QPointF(-40, -30)};
    const ViewTransform out = ImageViewerModel::zoomAt(zoomed, pointer, ImageViewerModel::wheelFactor(100));
    EXPECT_NEAR(out.scale, 1.5 * 0.8607, 0.0001);
    // Undoes the first transform: x is (300 + 40) / 1.5 = 226.67 and y is (200 + 30) / 1.5 =
    // 153.33. The new transform must map this layer point back to the pointer.
    const QPointF under = (pointer - zoomed.offset) / zoomed.scale; // the layer point under the pointer
    EXPECT_NEAR(out.map(under).x(), pointer.x(), 1e-9);
    EXPECT_NEAR(out.map(under).y(), pointer.y(), 1e-9);

    // 1.1 × 0.5 = 0.55 is raised to 1, and the offset (-5, -7) is dropped with it.
    EXPECT_TRUE(ImageViewerModel::zoomAt({1.1, QPointF(-5, -7)}, pointer, 0.5).isIdentity())
        << "below 1 is 1, which is the identity with no panning left";
    EXPECT_EQ(ImageViewerModel::zoomAt(ViewTransform{}, pointer, 0.5), ViewTransform{}) << "already at 1";

    ViewTransform in;
    // Forty steps would multiply the scale by e^6, about 403; the limit of 8 is reached at the
    // 14th, and the rest must leave it at exactly 8.
    for (int i = 0; i < 40; ++i)
        in = ImageViewerModel::zoomAt(in, QPointF(500, 350), ImageViewerModel::wheelFactor(-100));
    EXPECT_EQ(in.scale, 8.0);
    // The whole transform has to stay equal: at the limit, zooming around another point must not
    // shift the offset either.
    EXPECT_EQ(ImageViewerModel::zoomAt(in, QPointF(10, 10), 2.0), in) << "beyond 8 nothing changes";
    // The loop stops at the identity; the count of 40 keeps it finite if that is not reached.
    for (int i = 0; i < 40 && !in.isIdentity(); ++i)
        in = ImageViewerModel::zoomAt(in, QPointF(123, 456), ImageViewerModel::wheelFactor(100));
    EXPECT_TRUE(in.isIdentity());
    EXPECT_EQ(in.offset, QPointF(0, 0));
}

TEST(ImageViewerZoom, PanningKeepsTheWindowCovered)
{
    ImageViewerModel model{QUrl(), QString()};
    // The pan limits come from the viewport, so it has to be set before any gesture.
    model.setViewport(QSizeF(800, 600));
    model.beginGesture();
    model.panTo(QPointF(50, 50));
    EXPECT_TRUE(model.transform().isIdentity()) << "nothing to pan at scale 1";

    // Zooming around the middle keeps it in place: 400 - 2 × 400 = -400 and 300 - 2 × 300 = -300.
    model.zoomBy(QPointF(400, 300), 2.0);
    EXPECT_EQ(model.transform(), (ViewTransform{2.0, QPointF(-400, -300)}));
    model.beginGesture();
    model.panTo(QPointF(100, 0));
    // At scale 2 the layer is 1600 × 1200 over a window of 800 × 600, so x may run from -800 to 0
    // and y from -600 to 0. This pan overshoots both ranges and ends at (0, -600).
    model.panTo(QPointF(1000, -1000));
    EXPECT_EQ(model.transform(), (ViewTransform{2.0, QPointF(0, -600)})) << "stopped at the edges";

    model.beginGesture();
    // The gesture starts at scale 2, and 2 × 0.5 = 1 brings back the identity, offset included.
    model.pinchTo(0.5, QPointF(0, 0));
    EXPECT_TRUE(model.transform().isIdentity()) << "pinching back to 1";
}

TEST(ImageViewerView, OpensOverEverythingAndZoomsWithTheWheel)
{
    ViewerStage viewer;
    ASSERT_TRUE(viewer.stage.loaded);
    QQuickItem *image = viewer.open(attachmentImageUrl(kId, u"png"_s), u"A pier at dusk"_s);
    ASSERT_NE(image, nullptr);
    ASSERT_TRUE(viewer.waitForStatus(1));
    // The 300 × 400 picture is enlarged to fit 1000 × 700: the height limits it, at 700 / 400 =
    // 1.75.
    EXPECT_EQ(image->property("paintedHeight").toReal(), 700) << "fitted inside the window";

    QObject *backdrop = viewer.stage.object(u"imageViewerBackdrop"_s);
    ASSERT_NE(backdrop, nullptr);
    const QColor dim = backdrop->property("color").value<QColor>();
    // The mask removes the alpha byte, so this compares the colour alone with black; the next
    // check covers the opacity.
    EXPECT_EQ(dim.rgb() & 0xFFFFFF, 0u);
    EXPECT_NEAR(dim.alphaF(), 0.92, 0.01);
    EXPECT_EQ(viewer.item(u"imageViewerCaptionText"_s)->property("text").toString(), u"A pier at dusk"_s);
    EXPECT_TRUE(viewer.item(u"imageViewerCaption"_s)->isVisible());

    // One notch up over the middle zooms in by e^0.15 around it.
    const QPointF middle(500, 350);
    // The pixel delta is left empty, so the angle path is used. The expected e^0.15 is the value
    // for three lines a notch, or -100 pixels.
    QWheelEvent wheel(middle, middle, QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                      false);
    QCoreApplication::sendEvent(viewer.stage.ui.window(), &wheel);
    viewer.stage.ui.settle();
    EXPECT_NEAR(viewer.model()->scale(), std::exp(0.15), 1e-9);
    EXPECT_NEAR(viewer.item(u"imageViewerContent"_s)->scale(), std::exp(0.15), 1e-9);

    viewer.stage.ui.keyClick(Qt::Key_Escape);
    ASSERT_TRUE(viewer.viewing->waitDone()) << "Escape closes the viewer";
    EXPECT_TRUE(viewer.stage.allGone());
}

TEST(ImageViewerView, ATapHidesTheChromeAndAHiddenCloseButtonCannotBePressed)
{
    ViewerStage viewer;
    ASSERT_TRUE(viewer.stage.loaded);
    ASSERT_NE(viewer.open(attachmentImageUrl(kId, u"png"_s), u"A pier at dusk"_s), nullptr);
    ASSERT_TRUE(viewer.waitForStatus(1));

    viewer.clickAndFade(u"imageViewerPicture"_s);
    EXPECT_FALSE(viewer.model()->chromeVisible());
    EXPECT_EQ(viewer.item(u"imageViewerClose"_s)->opacity(), 0.0);
    EXPECT_EQ(viewer.item(u"imageViewerCaption"_s)->opacity(), 0.0);
    // Clicks at (964, 36), where the middle of a 40-pixel button lies when it is 16 from the top
    // and right edges. The raw position is used because the test is about what happens at that
    // spot while the button is faded out.
    QTest::mouseClick(viewer.stage.ui.window(), Qt::LeftButton, Qt::NoModifier, QPoint(1000 - 16 - 20, 16 + 20));
    viewer.stage.ui.settle();
    EXPECT_FALSE(viewer.viewing->done()) << "the hidden close button did nothing";

    viewer.clickAndFade(u"imageViewerPicture"_s);
    EXPECT_TRUE(viewer.model()->chromeVisible());
    EXPECT_EQ(viewer.item(u"imageViewerClose"_s)->opacity(), 1.0);
    viewer.stage.ui.click(u"imageViewerClose"_s);
    ASSERT_TRUE(viewer.viewing->waitDone()) << "shown again, it closes the viewer";
    EXPECT_TRUE(viewer.stage.allGone());
}

TEST(ImageViewerView, AFailedImageShowsItsAltTextOrImageUnavailable)
{
    const QString missing = QString(32, u'f');
    // The missing id has no file on disk, and the file: URL must end in the same error state.
    // `caption` is true just for the case with alt text, which appears both as the fallback and as
    // the caption.
    const struct {
        QUrl image;
        QString alt;
        QString shown;
        bool caption;
    } cases[] = {
        {attachmentImageUrl(missing, u"jpg"_s), u"Receipt from the hardware store"_s,
         u"Receipt from the hardware store"_s, true},
        {attachmentImageUrl(missing, u"jpg"_s), u""_s, u"Image unavailable"_s, false},
        {noteImageUrl(u"file:///etc/passwd"_s), u""_s, u"Image unavailable"_s, false},
    };
    // A new stage for each case, so the folders, the viewer and the chrome state do not carry
    // over; the trace names the URL that failed.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.image.toString().toStdString());
        ViewerStage viewer;
        ASSERT_TRUE(viewer.stage.loaded);
        ASSERT_NE(viewer.open(c.image, c.alt), nullptr);
        ASSERT_TRUE(viewer.waitForStatus(3));
        viewer.stage.ui.settle();
        QQuickItem *fallback = viewer.item(u"imageViewerFallback"_s);
        ASSERT_NE(fallback, nullptr);
        EXPECT_TRUE(fallback->isVisible());
        EXPECT_EQ(fallback->property("text").toString(), c.shown);
        EXPECT_EQ(viewer.item(u"imageViewerCaption"_s)->isVisible(), c.caption);
        viewer.clickAndFade(u"imageViewerPicture"_s);
        EXPECT_FALSE(viewer.model()->chromeVisible()) << "the stand-in text toggles the chrome too";
    }
}

TEST(ImageViewerView, EachOpeningStartsAtScale1WithTheChromeShown)
{
    ViewerStage viewer;
    ASSERT_TRUE(viewer.stage.loaded);
    ASSERT_NE(viewer.open(attachmentImageUrl(kId, u"png"_s), QString()), nullptr);
    // Leaves the first viewer zoomed and without chrome, so state kept between openings would show
    // up in the second.
    viewer.model()->zoomBy(QPointF(10, 10), 3);
    viewer.model()->toggleChrome();
    viewer.stage.ui.keyClick(Qt::Key_Escape);
    ASSERT_TRUE(viewer.viewing->waitDone());
    ASSERT_TRUE(viewer.stage.allGone());

    ASSERT_NE(viewer.open(attachmentImageUrl(kId, u"png"_s), QString()), nullptr);
    EXPECT_TRUE(viewer.model()->transform().isIdentity());
    EXPECT_TRUE(viewer.model()->chromeVisible());
    EXPECT_FALSE(viewer.item(u"imageViewerCaption"_s)->isVisible()) << "no caption without alt text";
}

TEST(ImageViewerView, WithoutAHostTheViewerEndsAtOnce)
{
    // With no stage there is nobody to close the viewer, so the task has to finish by itself for
    // syncWait to return.
    EXPECT_NO_THROW(syncWait(showImageViewer(attachmentImageUrl(kId, u"png"_s), QString())));
}
