#pragma once

// Libraries of the host's own that hold code dragging in heavy system libraries (FFmpeg for the
// AAC encoder, Qt WebEngine for the print window). They lie beside the app library and are
// opened on first use, so none of what they link is mapped before the first frame.

#include <QString>

namespace orvane {

/// Where `fileName` is opened from: beside the app in an installed copy (<prefix>/lib/orvane, as
/// the host finds libapp.so), in the data folder beside the program (the host in the build tree),
/// or beside the folder of the program (a test or a benchmark in the build tree); else the bare
/// name, for the loader's own search and its error text.
QString HostSideLibraryPath(const char *fileName);

} // namespace orvane
