#pragma once

class QQmlApplicationEngine;

namespace orvane {
class BinaryMessenger;

/// Runs the start-up sequence in `engine` and returns once the root view exists: 0 then, 1 when
/// it could not be created. The host shows the root window afterwards. The sequence's waits
/// run in a local event loop, so the UI thread keeps serving events meanwhile.
int startApp(QQmlApplicationEngine *engine, BinaryMessenger *messenger);
}
