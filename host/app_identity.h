#pragma once

// How the desktop knows the application. One id, "orvane", names the desktop entry
// (orvane.desktop), the icon, the window class and the Wayland app id, so that docks, task
// switchers, notifications and the launcher badge all find the same entry.

namespace orvane {

/// The desktop entry's id: the name of orvane.desktop without its extension.
inline constexpr char kDesktopEntryId[] = "orvane";

/// Names the running application: "Orvane" of "Quarnby" (the folders and the placement store
/// follow from these) and the desktop entry kDesktopEntryId. Call it once the application object
/// exists and before any window is created.
void SetApplicationIdentity();

} // namespace orvane
