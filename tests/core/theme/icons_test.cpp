/*
 * Tests the icon set from its SVG text to pixels on screen. The documents are parsed as XML and
 * loaded by Qt's SVG renderer, then rendered in several tints and judged by counting pixels. The
 * same icons are then requested through the image provider, by name and colour, and finally drawn
 * by a QML item in a harness window. Unknown names and empty sizes must give empty results at the
 * C++ levels and draw nothing in QML.
 */
#include "core/theme/icon_image_provider.h"
#include "core/theme/orvane_colors.h"
#include "core/theme/orvane_icons.h"
#include "support/qt_printers.h"
#include "support/temp_dir_fixture.h"
#include "support/ui/qml_harness.h"

#include <QFile>
#include <QSet>
#include <QSvgRenderer>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

using namespace orvane;
using namespace orvane::test;
using namespace Qt::Literals::StringLiterals;

namespace {

// How many pixels of `image` are covered at all, and whether each of them has exactly `color`
// once its coverage is taken out.
struct Coverage {
    int covered = 0;
    int opaque = 0;
    int offColour = 0;
};

// Walks the image once and sorts its pixels by alpha: above 0 is covered, 255 is opaque, and from
// 128 up the colour is compared too. A null image has no rows, so its counts stay 0 and a lower
// bound on `opaque` catches it.
Coverage coverage(const QImage &image, const QColor &color)
{
    Coverage c;
    // ARGB32 is not premultiplied, so a half-covered pixel still reports the full tint and can be
    // compared with `color` directly.
    const QImage plain = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < plain.height(); ++y) {
        for (int x = 0; x < plain.width(); ++x) {
            const QColor pixel = plain.pixelColor(x, y);
            if (pixel.alpha() == 0)
                continue;
            ++c.covered;
            if (pixel.alpha() == 255)
                ++c.opaque;
            // Faint edge pixels lose precision when unpremultiplied; judge the solid ones.
            if (pixel.alpha() >= 128
                && (std::abs(pixel.red() - color.red()) > 3 || std::abs(pixel.green() - color.green()) > 3
                    || std::abs(pixel.blue() - color.blue()) > 3))
                ++c.offColour;
        }
    }
    return c;
}

} // namespace

TEST(Icons, TheSetIsFortyTwoValidDocumentsOnOneFrame)
{
    const QStringList &names = OrvaneIcons::names();
    ASSERT_EQ(names.size(), 42);
    EXPECT_EQ(QSet<QString>(names.begin(), names.end()).size(), 42) << "names are unique";
    // These six are drawn with a 1.7 stroke and the other 36 with 1.5; a new icon has to be put on
    // the right side here.
    const QSet<QString> heavy{u"close"_s, u"pause"_s, u"plus"_s, u"reorder"_s, u"check"_s, u"waveform"_s};

    for (const QString &name : names) {
        SCOPED_TRACE(name.toStdString());
        const QString text = OrvaneIcons::svg(name);
        QSvgRenderer renderer(text.toUtf8());
        ASSERT_TRUE(renderer.isValid());
        EXPECT_EQ(renderer.viewBoxF(), QRectF(0, 0, 24, 24));

        QXmlStreamReader xml(text);
        ASSERT_TRUE(xml.readNextStartElement());
        EXPECT_EQ(xml.name(), u"svg"_s);
        EXPECT_EQ(xml.namespaceUri(), u"http://www.w3.org/2000/svg"_s);
        const QXmlStreamAttributes root = xml.attributes();
        EXPECT_EQ(root.value(u"viewBox"_s), u"0 0 24 24"_s);
        EXPECT_EQ(root.value(u"fill"_s), u"none"_s);
        EXPECT_EQ(root.value(u"stroke"_s), u"currentColor"_s);
        EXPECT_EQ(root.value(u"stroke-linecap"_s), u"round"_s);
        EXPECT_EQ(root.value(u"stroke-linejoin"_s), u"round"_s);
        EXPECT_EQ(root.value(u"stroke-width"_s), heavy.contains(name) ? u"1.7"_s : u"1.5"_s);
        int shapes = 0;
        // Counts the direct children of the root. skipCurrentElement() jumps past a child's whole
        // subtree, so a group with three paths counts as one shape.
        while (xml.readNextStartElement()) {
            ++shapes;
            xml.skipCurrentElement();
        }
        // readNextStartElement() also returns false on malformed XML, so the loop can end early;
        // the error has to be checked after it.
        EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
        EXPECT_GT(shapes, 0);

        // Every icon draws something, inside its frame.
        const Coverage drawn = coverage(OrvaneIcons::render(name, QSize(48, 48), Qt::black), Qt::black);
        EXPECT_GT(drawn.opaque, 20);
    }
    EXPECT_FALSE(OrvaneIcons::has(u"nope"_s));
    EXPECT_TRUE(OrvaneIcons::svg(u"nope"_s).isEmpty());
}

TEST(Icons, CheckIsACompleteDocumentWithOnePath)
{
    const QString check = OrvaneIcons::check();
    EXPECT_EQ(check, OrvaneIcons::svg(u"check"_s));
    EXPECT_TRUE(check.startsWith(u"<svg "_s));
    EXPECT_TRUE(check.endsWith(u"</svg>"_s));
    EXPECT_EQ(check.count(u"<path"_s), 1);
    EXPECT_EQ(check.count(u"<"_s), 3) << "the root, one path and the closing tag";
    EXPECT_TRUE(check.contains(u"stroke-width=\"1.7\""_s));
    // The stroke width is written with one decimal, so 2 becomes "2.0", and the body goes between
    // the root's tags unchanged.
    EXPECT_EQ(OrvaneIcons::document(u"<path d=\"M0 0\"/>"_s, 2),
              u"<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 24 24\" fill=\"none\" stroke=\"currentColor\" "
              "stroke-width=\"2.0\" stroke-linecap=\"round\" stroke-linejoin=\"round\"><path d=\"M0 0\"/></svg>"_s);
}

TEST(Icons, EveryCoveredPixelTakesExactlyTheTint)
{
    const QColor tints[] = {destructiveColor(), OrvaneColors::light().accent, OrvaneColors::dark().ink, Qt::white};
    for (const QColor &tint : tints) {
        SCOPED_TRACE(tint.name().toStdString());
        const QImage image = OrvaneIcons::render(u"trash"_s, QSize(40, 40), tint);
        ASSERT_EQ(image.size(), QSize(40, 40));
        const Coverage c = coverage(image, tint);
        EXPECT_GT(c.opaque, 40);
        EXPECT_EQ(c.offColour, 0);
        // The bound is 800 of the 1600 pixels; a filled shape or a painted background would exceed
        // it.
        EXPECT_LT(c.covered, 40 * 40 / 2) << "a line icon leaves most of its square clear";
    }
    // The clear parts stay clear: the middle of the search glass is empty.
    const QImage search = OrvaneIcons::render(u"search"_s, QSize(48, 48), Qt::red);
    // Pixel 21 of 48 lies at about 10.5 on the 24-unit grid, inside the ring of the glass.
    EXPECT_EQ(search.pixelColor(21, 21).alpha(), 0);
    EXPECT_TRUE(OrvaneIcons::render(u"nope"_s, QSize(24, 24), Qt::red).isNull());
    EXPECT_TRUE(OrvaneIcons::render(u"pen"_s, QSize(0, 0), Qt::red).isNull());
}

TEST(Icons, ProviderServesTheIconAtTheAskedSizeAndColour)
{
    const QUrl url = OrvaneIcons::urlFor(u"pen"_s, QColor(0xB4, 0x50, 0x2A));
    EXPECT_EQ(url.toString(), u"image://icon/pen/ffb4502a"_s);
    // The colour is written as eight hex digits with alpha first: black at alpha 128 becomes
    // 80000000.
    EXPECT_EQ(OrvaneIcons::urlFor(u"pen"_s, QColor(0, 0, 0, 128)).path(), u"/pen/80000000"_s);

    IconImageProvider provider;
    QSize size;
    const QImage sized = provider.requestImage(u"pen/ffb4502a"_s, &size, QSize(36, 36));
    EXPECT_EQ(size, QSize(36, 36));
    EXPECT_EQ(coverage(sized, destructiveColor()).offColour, 0);
    EXPECT_GT(coverage(sized, destructiveColor()).opaque, 20);

    EXPECT_EQ(provider.requestImage(u"pen/c2772e"_s, &size, QSize()).size(), QSize(24, 24))
        << "no size asked: the grid's own";
    // With one side left at 0 the other decides both, so 0 by 30 gives a 30 by 30 square.
    EXPECT_EQ(provider.requestImage(u"pen/c2772e"_s, &size, QSize(0, 30)).size(), QSize(30, 30));
    EXPECT_TRUE(provider.requestImage(u"nope/c2772e"_s, &size, QSize(24, 24)).isNull());
    EXPECT_TRUE(provider.requestImage(u"pen/zz"_s, &size, QSize(24, 24)).isNull());
}

class IconsInQml : public TempDirTest
{
};

TEST_F(IconsInQml, OrvaneIconDrawsTheIconInItsColourAtItsSize)
{
    const QString file = path(u"Icon.qml"_s);
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(R"(
import QtQuick
import Orvane
Rectangle {
    color: "black"
    OrvaneIcon { objectName: "plus"; x: 20; y: 20; icon: "plus"; size: 40; color: OrvaneTheme.destructiveColor }
    OrvaneIcon { objectName: "none"; x: 100; y: 20; size: 40 }
}
)");
    // Closing flushes the text to disk, which must happen before the engine reads the file by its
    // URL.
    out.close();

    QmlHarness ui({}, QSize(200, 100));
    ASSERT_TRUE(ui.loadFile(QUrl::fromLocalFile(file))) << ui.errors().toStdString();
    QQuickItem *plus = ui.find(u"plus"_s);
    ASSERT_NE(plus, nullptr);
    EXPECT_EQ(plus->size(), QSizeF(40, 40));
    const QImage image = ui.grab();
    // The plus crosses the middle of its square; its corner stays clear.
    const QColor middle = image.pixelColor(40, 40);
    EXPECT_NEAR(middle.red(), destructiveColor().red(), 3);
    EXPECT_NEAR(middle.green(), destructiveColor().green(), 3);
    EXPECT_EQ(image.pixelColor(22, 22), QColor(Qt::black));
    EXPECT_EQ(image.pixelColor(120, 40), QColor(Qt::black)) << "no icon name draws nothing";
}
