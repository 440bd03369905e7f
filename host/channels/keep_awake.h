#pragma once

// Keeps the display and the session awake while the app works, through the desktop's
// `org.freedesktop.ScreenSaver` inhibit interface on the session bus. The desktop ties an
// inhibition to the bus connection, so it also ends when the process does.

#include <QString>

#include <optional>

namespace orvane {

/// The process's one keep-awake request. Window thread only.
class KeepAwake
{
public:
    /// The instance that the processing channel drives.
    static KeepAwake &instance();

    /// Holds the inhibition while `on`, releases it when not. Holding twice keeps one
    /// inhibition. Returns at once; the bus answers later, and a release that comes before the
    /// desktop's answer releases the inhibition as soon as it arrives.
    void set(bool on);

    /// True while the desktop holds an inhibition for this process.
    bool isHeld() const { return m_cookie.has_value(); }

private:
    KeepAwake() = default;
    void inhibit();
    void release();

    bool m_wanted = false;
    bool m_pending = false;
    std::optional<uint> m_cookie;
};

} // namespace orvane
