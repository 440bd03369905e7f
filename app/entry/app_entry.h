#pragma once

// The one symbol libapp.so exports. The host resolves it by name with QLibrary.

class QQmlApplicationEngine;
namespace orvane {
class BinaryMessenger;
}

/// Name of the exported entry, for QLibrary::resolve.
#define ORVANE_APP_ENTRY_NAME "orvane_app_main"

extern "C" {
/// Starts the application inside `engine`. `messenger` is the app side of the host's channel
/// hub and outlives the engine. Returns 0 when the root view was created, non-zero otherwise.
typedef int (*OrvaneAppEntry)(QQmlApplicationEngine *engine, orvane::BinaryMessenger *messenger);
}
