/*
 * Defines the host's log category, with debug messages off by default.
 */
#include "host_log.h"

namespace orvane {
Q_LOGGING_CATEGORY(lcHost, "orvane.host", QtInfoMsg)
}
