#pragma once

// Where the print window serves a print job: a custom URL scheme with a host part, the host
// standing for the job folder (`orvane-print://job/index.html` is the job's page). The page's
// security policy allows images from this origin only, and the host's scheme handler answers it;
// both include this header, so the two cannot drift apart. Plain C++ so the host can use it
// without the rest of the app.

#include <string_view>

namespace orvane {

/// The scheme of the print window's addresses.
inline constexpr char kPrintScheme[] = "orvane-print";
/// The one host name under that scheme; it maps to the job folder.
inline constexpr char kPrintHost[] = "job";
/// Scheme and host: the origin of the printable page and of every image it shows.
inline constexpr char kPrintOrigin[] = "orvane-print://job";

static_assert(std::string_view(kPrintOrigin).substr(0, std::string_view(kPrintScheme).size()) == kPrintScheme
              && std::string_view(kPrintOrigin).substr(std::string_view(kPrintScheme).size(), 3) == "://"
              && std::string_view(kPrintOrigin).substr(std::string_view(kPrintScheme).size() + 3) == kPrintHost,
              "the print origin is the print scheme, \"://\" and the print host");

} // namespace orvane
