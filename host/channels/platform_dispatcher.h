#pragma once

// The one way back from the host's worker threads to its window thread. Workers never touch a
// channel; they post tasks that run on the window thread between its events.

#include <functional>

namespace orvane {

/// A task posted to the window thread. It is destroyed on that thread after it ran, or when it is
/// dropped.
using PlatformTask = std::function<void()>;

/// Creates the dispatcher on the calling thread, which must be the window thread. Does nothing
/// when one exists.
void StartPlatformDispatcher();

/// Destroys the dispatcher: tasks still waiting and tasks posted from now on never run. The host
/// calls this before its engine goes, so that no late task reaches a destroyed engine.
void StopPlatformDispatcher();

/// True while a dispatcher exists. The worker-backed handlers take their inline fallback without one.
bool HasPlatformDispatcher();

/// Runs `task` later on the window thread; callable from any thread. Without a dispatcher the task
/// is destroyed at once without running, and a reply it holds is never sent.
void PostToPlatformThread(PlatformTask task);

} // namespace orvane
