#pragma once

class QQmlApplicationEngine;

namespace orvane {
class BinaryMessenger;

/// Builds the root view in `engine`. Returns 0 when the root object exists, 1 otherwise.
int startApp(QQmlApplicationEngine *engine, BinaryMessenger *messenger);
}
