#pragma once

// The browser engine behind the print window (Qt WebEngine). Its URL scheme must be known before
// any of its objects exists, so the print library registers it as it is opened; everything else
// of the engine is made when the first print window opens. The OpenGL context sharing the engine
// needs beside Qt Quick is the host's to ask for before the application object exists
// (PrepareForPrintWindows).

namespace orvane {

/// Before any browser object exists: registers the print scheme (host syntax, secure; the page's
/// own security policy stays in force). Calling it again does nothing.
void PreparePrintWebEngine();

/// Whether a print window can be made: the scheme was registered in time and the engine's
/// helper process is installed.
bool PrintWebEngineAvailable();

} // namespace orvane
