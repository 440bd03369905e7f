/*
 * Keeps a window's normal rectangle and maximised flag in QSettings as four edges and a 0 or 1.
 * Saving turns position and size into exclusive right and bottom edges, and loading turns them
 * back, so both sides must keep the same convention. Loading gives either a complete placement
 * that touches a current screen or nothing, never a partly filled one.
 */
#include "window/window_placement.h"

#include "host_log.h"

#include <QGuiApplication>
#include <QScreen>
#include <QSettings>

#include <algorithm>
#include <limits>

namespace orvane {

namespace {

const QString kLeft = QStringLiteral("WindowLeft");
const QString kTop = QStringLiteral("WindowTop");
const QString kRight = QStringLiteral("WindowRight");
const QString kBottom = QStringLiteral("WindowBottom");
const QString kMaximized = QStringLiteral("WindowMaximized");

// An INI file has no value types: an edge counts when its text is a 32-bit integer. A value
// written by this run and not yet reread is still an int.
std::optional<int> readEdge(const QSettings &settings, const QString &key)
{
    const QVariant value = settings.value(key);
    if (value.typeId() == QMetaType::Int)
        return value.toInt();
    if (value.typeId() != QMetaType::QString)
        return std::nullopt;
    bool ok = false;
    const int edge = value.toString().toInt(&ok, 10);
    return ok ? std::optional<int>(edge) : std::nullopt;
}

bool onSomeScreen(const QRect &rect)
{
    // Overlapping any screen by a single pixel is enough; without screens the answer is false.
    const auto screens = QGuiApplication::screens();
    return std::any_of(screens.cbegin(), screens.cend(),
                       [&rect](const QScreen *screen) { return screen->geometry().intersects(rect); });
}

} // namespace

std::optional<WindowPlacement> LoadWindowPlacement(const QSettings &settings)
{
    const auto left = readEdge(settings, kLeft);
    // Each edge is read only when the one before it was valid, so a valid bottom proves that all
    // four can be dereferenced.
    const auto top = left ? readEdge(settings, kTop) : std::nullopt;
    const auto right = top ? readEdge(settings, kRight) : std::nullopt;
    const auto bottom = right ? readEdge(settings, kBottom) : std::nullopt;
    if (!bottom || !(*left < *right) || !(*top < *bottom))
        return std::nullopt;
    // The edges are 32-bit, their differences need not be.
    const qint64 width = qint64(*right) - *left;
    const qint64 height = qint64(*bottom) - *top;
    // Edges of -2000000000 and 2000000000 are both valid integers, yet the width is 4000000000,
    // above the limit of 2147483647, and the placement is dropped.
    constexpr qint64 maxExtent = std::numeric_limits<int>::max();
    if (width > maxExtent || height > maxExtent)
        return std::nullopt;
    const QRect normal(*left, *top, int(width), int(height));
    if (!onSomeScreen(normal))
        return std::nullopt;
    return WindowPlacement{normal, settings.value(kMaximized).toInt() != 0};
}

void SaveWindowPlacement(QSettings &settings, const WindowPlacement &placement)
{
    const QRect &normal = placement.normal;
    // QRect::right() would be one less than this exclusive edge: x 100 and width 720 give 820
    // here, 819 there.
    const qint64 right = qint64(normal.x()) + normal.width();
    const qint64 bottom = qint64(normal.y()) + normal.height();
    // Checked before the first setValue(), so a refused rectangle leaves the stored placement
    // whole.
    if (normal.isEmpty() || right > std::numeric_limits<int>::max() || bottom > std::numeric_limits<int>::max()) {
        qCWarning(lcHost) << "Not saving an unusable window rectangle" << normal;
        return;
    }
    settings.setValue(kLeft, normal.x());
    settings.setValue(kTop, normal.y());
    settings.setValue(kRight, int(right));
    settings.setValue(kBottom, int(bottom));
    settings.setValue(kMaximized, placement.maximized ? 1 : 0);
    // Writes now rather than at some later point, so that status() below reports on this save.
    settings.sync();
    if (settings.status() != QSettings::NoError)
        qCWarning(lcHost) << "The window placement could not be saved to" << settings.fileName();
}

} // namespace orvane
