#pragma once

#include "bench_table.h"

namespace orvane::bench {

/// Parsing 1 MB of note text with the app's block parser against cmark_parse_document.
Row measureParse(int runs);

} // namespace orvane::bench
