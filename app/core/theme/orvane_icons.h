#pragma once

// The interface's one family of line icons: 42 small SVG documents on a 24 × 24 grid, stroked
// in "currentColor" with round caps and joins. Views draw them with `OrvaneIcon`, which scales
// an icon to any size and paints it in one colour through the `image://icon/` provider; C++ that
// needs the document itself (a print page's check mark) reads it here. Icons are named by text
// ("trash", "chevronDown"), which is also how menu entries and view models refer to them.
//
//   OrvaneIcon { icon: "trash"; size: 18; color: OrvaneTheme.destructiveColor }
//   const QString mark = OrvaneIcons::check();          // the whole <svg> document
//   QImage tinted = OrvaneIcons::render(u"pen"_s, QSize(36, 36), Qt::white);

#include <QColor>
#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

namespace orvane {

class OrvaneIcons : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    /// Every icon's name, in the set's order.
    Q_PROPERTY(QStringList names READ names CONSTANT)

public:
    /// The stroke width of most icons, and of the heavier ones (close, pause, plus, reorder,
    /// check, waveform).
    static constexpr double kStroke = 1.5;
    static constexpr double kHeavyStroke = 1.7;

    using QObject::QObject;

    static const QStringList &names();
    static bool has(const QString &name);
    /// The complete SVG document of `name`; empty for a name outside the set.
    static QString svg(const QString &name);
    /// Wraps the inner markup of an icon (paths, circles, rectangles) in the set's root element.
    static QString document(const QString &innerMarkup, double strokeWidth = kStroke);
    /// `name` drawn into a `size` square and painted `color` through its shape (source-in), so
    /// every stroke has exactly that colour. A null image for a name outside the set.
    static QImage render(const QString &name, QSize size, const QColor &color);

    /// The address of `name` in `color` for an Image: "image://icon/<name>/<aarrggbb>".
    static QUrl urlFor(const QString &name, const QColor &color);
    /// urlFor, for views.
    Q_INVOKABLE QUrl url(const QString &name, const QColor &color) const { return urlFor(name, color); }

    static QString close() { return svg(QStringLiteral("close")); }
    static QString back() { return svg(QStringLiteral("back")); }
    static QString pause() { return svg(QStringLiteral("pause")); }
    static QString play() { return svg(QStringLiteral("play")); }
    static QString history() { return svg(QStringLiteral("history")); }
    static QString paragraph() { return svg(QStringLiteral("paragraph")); }
    static QString bulletList() { return svg(QStringLiteral("bulletList")); }
    static QString mic() { return svg(QStringLiteral("mic")); }
    static QString trash() { return svg(QStringLiteral("trash")); }
    static QString arrowDown() { return svg(QStringLiteral("arrowDown")); }
    static QString help() { return svg(QStringLiteral("help")); }
    static QString image() { return svg(QStringLiteral("image")); }
    static QString quote() { return svg(QStringLiteral("quote")); }
    static QString chevron() { return svg(QStringLiteral("chevron")); }
    static QString folder() { return svg(QStringLiteral("folder")); }
    static QString book() { return svg(QStringLiteral("book")); }
    static QString plus() { return svg(QStringLiteral("plus")); }
    static QString file() { return svg(QStringLiteral("file")); }
    static QString move() { return svg(QStringLiteral("move")); }
    static QString copy() { return svg(QStringLiteral("copy")); }
    static QString pen() { return svg(QStringLiteral("pen")); }
    static QString reorder() { return svg(QStringLiteral("reorder")); }
    static QString layers() { return svg(QStringLiteral("layers")); }
    static QString arrowUp() { return svg(QStringLiteral("arrowUp")); }
    static QString sort() { return svg(QStringLiteral("sort")); }
    static QString settings() { return svg(QStringLiteral("settings")); }
    static QString check() { return svg(QStringLiteral("check")); }
    static QString refresh() { return svg(QStringLiteral("refresh")); }
    static QString share() { return svg(QStringLiteral("share")); }
    static QString printer() { return svg(QStringLiteral("printer")); }
    static QString chart() { return svg(QStringLiteral("chart")); }
    static QString transcript() { return svg(QStringLiteral("transcript")); }
    static QString search() { return svg(QStringLiteral("search")); }
    static QString dots() { return svg(QStringLiteral("dots")); }
    static QString cloudOff() { return svg(QStringLiteral("cloudOff")); }
    static QString pin() { return svg(QStringLiteral("pin")); }
    static QString restore() { return svg(QStringLiteral("restore")); }
    static QString folderPlus() { return svg(QStringLiteral("folderPlus")); }
    static QString download() { return svg(QStringLiteral("download")); }
    static QString waveform() { return svg(QStringLiteral("waveform")); }
    static QString chevronDown() { return svg(QStringLiteral("chevronDown")); }
    static QString chevronUp() { return svg(QStringLiteral("chevronUp")); }
};

} // namespace orvane
