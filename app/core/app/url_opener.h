#pragma once

// Opens a web address in the default browser. Behind a provider so that tests see what would
// have been opened without a browser.
//
//   const bool opened = container.read(urlOpenerProvider)(QUrl(websiteFaqUrl()));

#include "platform/state/provider_container.h"

#include <QUrl>

#include <functional>

namespace orvane {

/// Asks the desktop to open `url`; false when it could not.
using UrlOpener = std::function<bool(const QUrl &url)>;

/// The desktop's opener (QDesktopServices).
bool openUrlOnDesktop(const QUrl &url);

/// Whether `text` is an absolute https address with a host: the only kind of address that the
/// update machinery opens from a release manifest.
bool isHttpsAddress(const QString &text);

inline const auto urlOpenerProvider
    = Provider<UrlOpener>(QStringLiteral("urlOpener"), [](Ref &) { return UrlOpener(&openUrlOnDesktop); });

} // namespace orvane
