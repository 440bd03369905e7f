#pragma once

#include <QString>

namespace orvane {

/// The operating system's name and kernel version, as the start-up line and feedback show them,
/// e.g. "Debian GNU/Linux 12 (bookworm) (linux 6.1.0-18-amd64)".
QString operatingSystemVersion();

} // namespace orvane
