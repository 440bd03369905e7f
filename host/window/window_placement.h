#pragma once

// The main window's placement between runs, kept in QSettings("Quarnby", "Orvane") under
// `WindowLeft`, `WindowTop`, `WindowRight`, `WindowBottom` (the normal rectangle, right and
// bottom exclusive) and `WindowMaximized`.

#include <QRect>

#include <optional>

class QSettings;

namespace orvane {

/// A saved placement: the normal (restored) rectangle in logical pixels and whether the window
/// was maximised.
struct WindowPlacement {
    QRect normal;
    bool maximized = false;
};

/// The saved placement, when there is a valid one: all four edges present as integers, left <
/// right, top < bottom, and the rectangle on some screen. A missing `WindowMaximized` means not
/// maximised; any non-zero integer means maximised.
std::optional<WindowPlacement> LoadWindowPlacement(const QSettings &settings);

/// Writes `placement` and flushes it to storage; a failure is logged and leaves what was there.
void SaveWindowPlacement(QSettings &settings, const WindowPlacement &placement);

} // namespace orvane
