#pragma once

// The browser engine behind the print window (Qt WebEngine). Its URL scheme must be known before
// the application object exists, so start-up calls PreparePrintWebEngine first thing; everything
// else of the engine is made when the first print window opens.

namespace orvane {

/// Before QApplication exists: registers the print scheme (host syntax, secure; the page's own
/// security policy stays in force) and shares OpenGL contexts, which the engine needs beside Qt
/// Quick. Calling it again does nothing.
void PreparePrintWebEngine();

/// Whether a print window can be made: the scheme was registered in time and the engine's
/// helper process is installed.
bool PrintWebEngineAvailable();

} // namespace orvane
