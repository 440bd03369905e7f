#pragma once

// Serves the icon set to QML images at "image://icon/<name>/<aarrggbb>": the icon drawn at the
// image's source size and painted in that colour. Start-up and the test harness install it on
// their engines; `OrvaneIcon` builds the addresses.

#include <QQuickImageProvider>

class QQmlEngine;

namespace orvane {

class IconImageProvider : public QQuickImageProvider
{
public:
    /// The provider's name in image addresses.
    static constexpr char16_t kName[] = u"icon";
    /// The side an icon is drawn at when the image asks for no size.
    static constexpr int kDefaultSide = 24;

    IconImageProvider();

    /// `id` is "<name>/<aarrggbb>" (or "<name>/<rrggbb>"); an unknown name or colour gives a
    /// null image and a warning.
    QImage requestImage(const QString &id, QSize *size, const QSize &requestedSize) override;
};

/// Adds the icon provider to `engine`, unless it has one.
void installIconImageProvider(QQmlEngine &engine);

} // namespace orvane
