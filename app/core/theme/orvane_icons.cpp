/*
 * Holds the icon set as SVG fragments and turns an icon name into a full SVG document, a painted
 * image or an address for QML. One table feeds the lookups: names lists it in order, and on first
 * use its fragments are wrapped by document and kept in a hash that has and svg read, and render
 * through svg. The table, the hash and the name list are function-local statics, built at the
 * first call and unchanged afterwards. urlFor only builds text and does not check that the name
 * exists.
 */
#include "core/theme/orvane_icons.h"

#include <QHash>
#include <QPainter>
#include <QSvgRenderer>

#include <vector>

namespace orvane {

namespace {

// One row of the icon table. The pointers refer to string literals, which live as long as the
// program. The markup is only what goes inside the svg element. The stroke is in units of the
// 24-unit grid, so it grows with the drawn size: at 48 pixels one unit covers 2.
struct IconDrawing {
    const char16_t *name;
    const char16_t *markup;
    double stroke;
};

// Each drawing sits on the 24 × 24 grid inside a 3-unit margin or so, as one outline in the
// current colour. Dots are tiny circles: their stroke makes them solid.
const std::vector<IconDrawing> &drawings()
{
    constexpr double heavy = OrvaneIcons::kHeavyStroke;
    constexpr double plain = OrvaneIcons::kStroke;
    // A new icon needs just a row here, under a name no other row has. Adjacent literals join with
    // nothing between them, so a path broken across two must keep its separators: in the settings
    // row, the space before 1.17 keeps -1.79 and 1.17 apart as two numbers. A circle used as a dot
    // fills up only when the stroke is at least twice its radius, 1.2 for a radius of .6. The help
    // mark's dot is instead a line of length .01 that the round caps widen.
    static const std::vector<IconDrawing> table{
        {u"close", u"<path d=\"M6.5 6.5l11 11M17.5 6.5l-11 11\"/>", heavy},
        {u"back", u"<path d=\"M14.5 5.5L8 12l6.5 6.5\"/>", plain},
        {u"pause", u"<path d=\"M9 5.5v13M15 5.5v13\"/>", heavy},
        {u"play", u"<path d=\"M8 5v14l11-7z\"/>", plain},
        {u"history",
         u"<path d=\"M4 12a8 8 0 1 1 2.34 5.66\"/><path d=\"M2 10l2 2 2-2\"/><path d=\"M12 8v4.25l2.75 1.75\"/>",
         plain},
        {u"paragraph", u"<path d=\"M4 6h16M4 10h16M4 14h16M4 18h9\"/>", plain},
        {u"bulletList",
         u"<circle cx=\"4.75\" cy=\"6.5\" r=\".6\"/><circle cx=\"4.75\" cy=\"12\" r=\".6\"/>"
         u"<circle cx=\"4.75\" cy=\"17.5\" r=\".6\"/><path d=\"M9 6.5h11M9 12h11M9 17.5h11\"/>",
         plain},
        {u"mic", u"<rect x=\"9\" y=\"3\" width=\"6\" height=\"11\" rx=\"3\"/><path d=\"M5.5 11a6.5 6.5 0 0 0 13 0\"/>"
                 u"<path d=\"M12 17.5V21M9 21h6\"/>",
         plain},
        {u"trash",
         u"<path d=\"M4 6.5h16\"/><path d=\"M9.5 6.5v-2a1 1 0 0 1 1-1h3a1 1 0 0 1 1 1v2\"/>"
         u"<path d=\"M6 6.5l.9 12.6a1.5 1.5 0 0 0 1.5 1.4h7.2a1.5 1.5 0 0 0 1.5-1.4L18 6.5\"/>"
         u"<path d=\"M10 10.5v6M14 10.5v6\"/>",
         plain},
        {u"arrowDown", u"<path d=\"M12 4.5v15M6 13.5l6 6 6-6\"/>", plain},
        {u"help",
         u"<circle cx=\"12\" cy=\"12\" r=\"8.5\"/><path d=\"M9.6 9.4a2.5 2.5 0 0 1 4.85.85c0 1.7-2.45 2.2-2.45 3.75\"/>"
         u"<path d=\"M12 16.85v.01\"/>",
         plain},
        {u"image",
         u"<rect x=\"3.5\" y=\"4.5\" width=\"17\" height=\"15\" rx=\"2.5\"/><circle cx=\"9\" cy=\"9.5\" r=\"1.6\"/>"
         u"<path d=\"M20.5 15.5L16 11l-9.5 8.5\"/>",
         plain},
        {u"quote", u"<path d=\"M5 5v14M9.5 7H19M9.5 12H19M9.5 17h6\"/>", plain},
        {u"chevron", u"<path d=\"M9.5 5.5L16 12l-6.5 6.5\"/>", plain},
        {u"folder",
         u"<path d=\"M3.5 7A1.5 1.5 0 0 1 5 5.5h4.2l2 2.2H19a1.5 1.5 0 0 1 1.5 1.5V17a1.5 1.5 0 0 1-1.5 1.5H5"
         u"A1.5 1.5 0 0 1 3.5 17z\"/>",
         plain},
        {u"book", u"<rect x=\"5\" y=\"3.5\" width=\"14\" height=\"17\" rx=\"1.5\"/><path d=\"M8.5 3.5v17\"/>", plain},
        {u"plus", u"<path d=\"M12 5v14M5 12h14\"/>", heavy},
        {u"file",
         u"<path d=\"M14 3.5H7A1.5 1.5 0 0 0 5.5 5v14A1.5 1.5 0 0 0 7 20.5h10a1.5 1.5 0 0 0 1.5-1.5V8z\"/>"
         u"<path d=\"M14 3.5V8h4.5\"/>",
         plain},
        {u"move",
         u"<path d=\"M12 3.5v17M3.5 12h17\"/><path d=\"M9.5 6L12 3.5 14.5 6M9.5 18l2.5 2.5 2.5-2.5\"/>"
         u"<path d=\"M6 9.5L3.5 12 6 14.5M18 9.5l2.5 2.5-2.5 2.5\"/>",
         plain},
        {u"copy",
         u"<rect x=\"8.5\" y=\"8.5\" width=\"12\" height=\"12\" rx=\"2\"/>"
         u"<path d=\"M15.5 8.5v-3a2 2 0 0 0-2-2h-8a2 2 0 0 0-2 2v8a2 2 0 0 0 2 2h3\"/>",
         plain},
        {u"pen",
         u"<path d=\"M16.2 4.3a1.8 1.8 0 0 1 2.5 0l1 1a1.8 1.8 0 0 1 0 2.5L8.5 19 4 20l1-4.5z\"/>"
         u"<path d=\"M14.5 6l3.5 3.5M5.8 15.3l2.9 2.9\"/>",
         plain},
        {u"reorder", u"<path d=\"M5 9.5h14M5 14.5h14\"/>", heavy},
        {u"layers",
         u"<path d=\"M12 4l8.5 4.25L12 12.5 3.5 8.25z\"/><path d=\"M3.5 12.25L12 16.5l8.5-4.25\"/>"
         u"<path d=\"M3.5 16.25L12 20.5l8.5-4.25\"/>",
         plain},
        {u"arrowUp", u"<path d=\"M12 19.5v-15M6 10.5l6-6 6 6\"/>", plain},
        {u"sort", u"<path d=\"M7 4.5v15M3.8 16.3L7 19.5l3.2-3.2\"/><path d=\"M13 6.5h7.5M13 12h5.5M13 17.5h3.5\"/>",
         plain},
        {u"settings",
         u"<path d=\"M10.73 3.49h2.54l.63 2.29 1.15.48 2.07-1.17 1.79 1.79-1.17 2.07.48 1.15 2.29.63v2.54l-2.29.63"
         u"-.48 1.15 1.17 2.07-1.79 1.79-2.07-1.17-1.15.48-.63 2.29h-2.54l-.63-2.29-1.15-.48-2.07 1.17-1.79-1.79"
         u" 1.17-2.07-.48-1.15-2.29-.63v-2.54l2.29-.63.48-1.15-1.17-2.07 1.79-1.79 2.07 1.17 1.15-.48z\"/>"
         u"<circle cx=\"12\" cy=\"12\" r=\"3\"/>",
         plain},
        {u"check", u"<path d=\"M5 12.5l4.5 4.5L19 7.5\"/>", heavy},
        {u"refresh", u"<path d=\"M17.66 6.34A8 8 0 1 1 12 4\"/><path d=\"M9.8 1.8L12 4l-2.2 2.2\"/>", plain},
        {u"share",
         u"<path d=\"M12 3.5v11M8 7.5l4-4 4 4\"/>"
         u"<path d=\"M8.5 10.5H7A1.5 1.5 0 0 0 5.5 12v7A1.5 1.5 0 0 0 7 20.5h10a1.5 1.5 0 0 0 1.5-1.5v-7"
         u"a1.5 1.5 0 0 0-1.5-1.5h-1.5\"/>",
         plain},
        {u"printer",
         u"<path d=\"M7 8.5v-5h10v5\"/><path d=\"M7 16.5H5A1.5 1.5 0 0 1 3.5 15v-5A1.5 1.5 0 0 1 5 8.5h14"
         u"a1.5 1.5 0 0 1 1.5 1.5v5a1.5 1.5 0 0 1-1.5 1.5h-2\"/><path d=\"M7 13.5h10v7H7z\"/>",
         plain},
        {u"chart",
         u"<rect x=\"4.5\" y=\"12\" width=\"3.5\" height=\"7.5\" rx=\".8\"/>"
         u"<rect x=\"10.25\" y=\"4.5\" width=\"3.5\" height=\"15\" rx=\".8\"/>"
         u"<rect x=\"16\" y=\"9\" width=\"3.5\" height=\"10.5\" rx=\".8\"/>",
         plain},
        {u"transcript", u"<path d=\"M5 7h14M5 12h14M5 17h8\"/>", plain},
        {u"search", u"<circle cx=\"10.5\" cy=\"10.5\" r=\"6.5\"/><path d=\"M15.3 15.3L20 20\"/>", plain},
        {u"dots",
         u"<circle cx=\"5.5\" cy=\"12\" r=\".9\"/><circle cx=\"12\" cy=\"12\" r=\".9\"/>"
         u"<circle cx=\"18.5\" cy=\"12\" r=\".9\"/>",
         plain},
        {u"cloudOff",
         u"<path d=\"M7 18.5h10.5a3.75 3.75 0 0 0 .6-7.45A5.5 5.5 0 0 0 7.6 9.55 4.5 4.5 0 0 0 7 18.5z\"/>"
         u"<path d=\"M3.5 3.5l17 17\"/>",
         plain},
        {u"pin", u"<path d=\"M9 3.5h6M10 3.5v5.2l-3 3.8V14h10v-1.5l-3-3.8V3.5M12 14v6.5\"/>", plain},
        {u"restore", u"<path d=\"M9 14L4.5 9.5 9 5\"/><path d=\"M4.5 9.5H15a5 5 0 0 1 0 10h-3\"/>", plain},
        {u"folderPlus",
         u"<path d=\"M3.5 7A1.5 1.5 0 0 1 5 5.5h4.2l2 2.2H19a1.5 1.5 0 0 1 1.5 1.5V17a1.5 1.5 0 0 1-1.5 1.5H5"
         u"A1.5 1.5 0 0 1 3.5 17z\"/><path d=\"M12 10.6v5M9.5 13.1h5\"/>",
         plain},
        {u"download", u"<path d=\"M12 4v11.5M7 10.5l5 5 5-5M5 20h14\"/>", plain},
        {u"waveform", u"<path d=\"M4 10v4M8 6.5v11M12 4v16M16 8v8M20 10.5v3\"/>", heavy},
        {u"chevronDown", u"<path d=\"M5.5 9.5L12 16l6.5-6.5\"/>", plain},
        {u"chevronUp", u"<path d=\"M5.5 14.5L12 8l6.5 6.5\"/>", plain},
    };
    return table;
}

// The documents, made once on first use.
const QHash<QString, QString> &documents()
{
    static const QHash<QString, QString> all = [] {
        QHash<QString, QString> map;
        // insert replaces an entry with the same key, so of two rows sharing a name only the later
        // would be drawn, while names would list both.
        for (const IconDrawing &drawing : drawings())
            map.insert(QString::fromUtf16(drawing.name),
                       OrvaneIcons::document(QString::fromUtf16(drawing.markup), drawing.stroke));
        return map;
    }();
    return all;
}

} // namespace

const QStringList &OrvaneIcons::names()
{
    // Read from the table and not from the hash, because a QHash keeps no order; callers get the
    // icons in table order.
    static const QStringList list = [] {
        QStringList names;
        for (const IconDrawing &drawing : drawings())
            names << QString::fromUtf16(drawing.name);
        return names;
    }();
    return list;
}

bool OrvaneIcons::has(const QString &name)
{
    // The match is exact and case-sensitive: "bulletList" is found, "bulletlist" is not.
    return documents().contains(name);
}

QString OrvaneIcons::svg(const QString &name)
{
    // An unknown name gives an empty string, which render relies on to notice it.
    return documents().value(name);
}

// Adds the root element with the settings the icons share. With fill off, closed shapes such as
// the play triangle come out as outlines.
QString OrvaneIcons::document(const QString &innerMarkup, double strokeWidth)
{
    // Both values go through one arg call, which replaces the markers in a single pass, so a
    // percent sign and digit inside the markup would stay as they are. The width gets one decimal
    // and a point in every locale: 1.52 is written as 1.5.
    return QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 24 24\" fill=\"none\" "
                          "stroke=\"currentColor\" stroke-width=\"%1\" stroke-linecap=\"round\" "
                          "stroke-linejoin=\"round\">%2</svg>")
        .arg(QString::number(strokeWidth, 'f', 1), innerMarkup);
}

// Works in two steps: drawing the strokes gives the image its coverage, then a flat fill recolours
// them. The drawing is stretched over the whole size, so a 48 by 24 image shows the icon twice as
// wide as it is tall.
QImage OrvaneIcons::render(const QString &name, QSize size, const QColor &color)
{
    const QString text = svg(name);
    // A size counts as empty when either side is zero or negative; the caller then gets a null
    // image.
    if (text.isEmpty() || size.isEmpty())
        return {};
    QSvgRenderer renderer(text.toUtf8());
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage starts with undefined pixels. They must be cleared, because the fill further
    // down keeps whatever alpha it finds.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(size)));
    // Whatever "currentColor" resolved to, the strokes take exactly the asked colour; the
    // antialiased edges keep their coverage as alpha.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    // The colour is multiplied by the alpha already in each pixel, so its own alpha counts too: a
    // half-covered edge pixel in a colour of alpha 0.5 ends at 0.25, and untouched pixels stay
    // transparent.
    painter.fillRect(image.rect(), color);
    painter.end();
    return image;
}

QUrl OrvaneIcons::urlFor(const QString &name, const QColor &color)
{
    // The colour goes into the path: a "#" would start the address's fragment.
    const QString argb = color.name(QColor::HexArgb).mid(1);
    // The first part must match IconImageProvider::kName, and the rest is the id its requestImage
    // splits at the last slash. The alpha comes first and is kept even when opaque, as in
    // "trash/ffc2772e".
    return QUrl(QStringLiteral("image://icon/%1/%2").arg(name, argb));
}

} // namespace orvane
