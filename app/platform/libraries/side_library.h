#pragma once

// Libraries of the app's own that lie beside the module holding its code (libapp.so in the data
// folder) and hold code that drags in heavy system libraries: FFmpeg, the keyring's GLib stack, the
// sound server's client. The app opens each on first use, so that none of those libraries is
// mapped, relocated and initialised before the first frame. A program that holds the app's code
// itself (a test) finds them in the build's data folder.
//
//   QString error;
//   QLibrary *library = openSideLibrary("liborvane_secret.so", &error);
//   auto entry = library ? reinterpret_cast<Entry>(library->resolve("orvane_secret_lookup")) : nullptr;

#include <QLibrary>
#include <QString>

namespace orvane {

/// The path `fileName` is opened from: beside this module, else in the data folder beside its
/// folder, else the bare name (for the loader's own search and its error text).
QString sideLibraryPath(const char *fileName);

/// The library `fileName`, opened on the first call and kept for the rest of the process (the
/// libraries behind it keep process-wide state once loaded). Null when it cannot be opened, with
/// the loader's reason in `error`; a later call tries again. Safe to call from any thread.
QLibrary *openSideLibrary(const char *fileName, QString *error);

} // namespace orvane
