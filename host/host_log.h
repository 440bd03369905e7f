#pragma once

#include <QLoggingCategory>

namespace orvane {
/// The host program's log category: start-up, window placement and the channel hub.
Q_DECLARE_LOGGING_CATEGORY(lcHost)
}
