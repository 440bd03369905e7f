#pragma once

// This month's cloud processing time and allowance, for the usage row of the AI settings page.
// It is asked again each time the page opens (nothing keeps it once no page watches it) and
// whenever the account changes. Any failure (signed out, offline, a refusal) gives no figures:
// the row then shows "—", which is all the user needs to know there.

#include "core/sync/pro_types.h"
#include "platform/state/provider_container.h"

#include <QCoroTask>

#include <optional>

namespace orvane {

namespace detail {
QCoro::Task<std::optional<ProUsage>> loadProUsage(Ref &ref);
} // namespace detail

/// The month's figures, or none when they could not be had.
inline const auto proUsageProvider = FutureProvider<std::optional<ProUsage>>(
    QStringLiteral("proUsage"), detail::loadProUsage, Disposal::AutoDispose);

} // namespace orvane
