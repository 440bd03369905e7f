#pragma once

#include <QStringView>

namespace orvane::sql {

/// Whether `word` is one of SQLite's keywords (any letter case). The writer quotes such names.
bool isSqlKeyword(QStringView word);

/// Whether `word` is a keyword that SQLite also accepts as a plain name (KEY, ROW, REPLACE…).
bool isNonReservedKeyword(QStringView word);

} // namespace orvane::sql
