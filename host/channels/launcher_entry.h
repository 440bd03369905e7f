#pragma once

// The Unity launcher-entry signal that docks and task managers (Plasma, Dash to Dock, Plank…)
// read to badge an application's launcher. Nothing listens on a desktop without such a dock,
// which is why the taskbar channel also badges the window icon.

namespace orvane {

/// Emits `com.canonical.Unity.LauncherEntry.Update` for this application's desktop entry with a
/// visible count of 1 while `recording`, and with the count hidden when not.
void SendLauncherRecording(bool recording);

} // namespace orvane
