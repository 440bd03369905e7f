#pragma once

// The app side of the host's channel hub, kept for the app-wide services (notifications badge,
// recording and processing state, GPU and device statistics) that reach the host from static
// members rather than from an object the start-up code builds.

namespace orvane {

class BinaryMessenger;

class AppMessenger
{
public:
    AppMessenger() = delete;

    /// The messenger handed over at start-up, or null when there is no host: every channel call
    /// then fails as not implemented.
    static BinaryMessenger *current();
    /// Installs `messenger` (not owned; it must outlive its use); null removes it. Start-up calls
    /// it once; tests install an in-process pair.
    static void set(BinaryMessenger *messenger);
};

} // namespace orvane
