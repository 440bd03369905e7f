#pragma once

// The store rows of the benchmark: note creation and prefix search at several library sizes,
// a changeset of 10,000 records and a merge of 600, each against raw SQLCipher statements on the
// same data (a byte-identical copy of the file).

#include "bench_table.h"

#include <QString>

#include <vector>

namespace orvane::bench {

/// How many runs each store row takes (after a few warm-up runs that are not counted).
struct StoreRuns {
    int create = 300;
    int search = 200;
    int changeset = 30;
    int merge = 40;
};

/// Creation and search rows on a library of `notes` notes (seeded in `folder`); goals apply to
/// the sizes the issue names (10,000 and 100,000).
std::vector<Row> measureLibrary(const QString &folder, int notes, const StoreRuns &runs);

/// The changeset of 10,000 records (1,000 notes of 9 blocks).
Row measureChangeset(const QString &folder, const StoreRuns &runs);

/// Merging 600 records (60 notes of 9 blocks) from another device into a library of 10,000 notes.
Row measureMerge(const QString &folder, const StoreRuns &runs);

} // namespace orvane::bench
