#pragma once

// The raw test server moved to tests/support; this name keeps working for the tests here.
#include "support/raw_http_server.h"
