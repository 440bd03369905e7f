#pragma once

// How the running copy was installed, read from the path of its executable. Packaged copies live
// under a "\WindowsApps\" folder; anything else (every copy on Linux) is portable.

#include "platform/text/enum_names.h"

#include <QString>

namespace orvane {

/// The install kinds; the names of `msix` and `portable` also appear in the names of parked
/// database files.
enum class InstallKind {
    /// A package downloaded directly from the makers.
    msix,
    /// A package installed from the Windows store.
    msixStore,
    /// Not a package.
    portable,
};

template<>
struct EnumNames<InstallKind> {
    static constexpr std::array entries{
        EnumEntry<InstallKind>{InstallKind::msix, u"msix"},
        EnumEntry<InstallKind>{InstallKind::msixStore, u"msixStore"},
        EnumEntry<InstallKind>{InstallKind::portable, u"portable"},
    };
};

/// The install kind of a copy whose executable is at `executablePath`. Never fails.
InstallKind installKindForExecutable(const QString &executablePath);

/// The install kind of the running copy. Never fails.
InstallKind detectInstallKind();

} // namespace orvane
