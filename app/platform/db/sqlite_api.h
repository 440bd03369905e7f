#pragma once

// The SQLCipher library's functions as the store calls them. They come from liborvane_sqlite.so,
// beside libapp.so in the data folder, which links SQLCipher (and OpenSSL's libcrypto under it),
// so that neither is mapped before the store is first opened, on the database worker. Only
// SqliteConnection and SqliteStatement call them.
//
//   const int rc = sqlite().step(statement);   // sqlite() may throw SqlException

#include <sqlcipher/sqlite3.h>

namespace orvane {

/// SQLCipher's functions, each named without its "sqlite3_" prefix.
struct SqliteApi {
    decltype(&sqlite3_open_v2) open_v2;
    decltype(&sqlite3_close_v2) close_v2;
    decltype(&sqlite3_errstr) errstr;
    decltype(&sqlite3_errmsg) errmsg;
    decltype(&sqlite3_extended_errcode) extended_errcode;
    decltype(&sqlite3_extended_result_codes) extended_result_codes;
    decltype(&sqlite3_db_config) db_config;
    decltype(&sqlite3_prepare_v3) prepare_v3;
    decltype(&sqlite3_finalize) finalize;
    decltype(&sqlite3_step) step;
    decltype(&sqlite3_reset) reset;
    decltype(&sqlite3_clear_bindings) clear_bindings;
    decltype(&sqlite3_sql) sql;
    decltype(&sqlite3_bind_parameter_count) bind_parameter_count;
    decltype(&sqlite3_bind_null) bind_null;
    decltype(&sqlite3_bind_int64) bind_int64;
    decltype(&sqlite3_bind_double) bind_double;
    decltype(&sqlite3_bind_text64) bind_text64;
    decltype(&sqlite3_bind_zeroblob) bind_zeroblob;
    decltype(&sqlite3_bind_blob64) bind_blob64;
    decltype(&sqlite3_column_count) column_count;
    decltype(&sqlite3_column_name) column_name;
    decltype(&sqlite3_column_type) column_type;
    decltype(&sqlite3_column_int64) column_int64;
    decltype(&sqlite3_column_double) column_double;
    decltype(&sqlite3_column_text) column_text;
    decltype(&sqlite3_column_blob) column_blob;
    decltype(&sqlite3_column_bytes) column_bytes;
    decltype(&sqlite3_changes64) changes64;
    decltype(&sqlite3_total_changes64) total_changes64;
    decltype(&sqlite3_last_insert_rowid) last_insert_rowid;
    decltype(&sqlite3_get_autocommit) get_autocommit;
};

/// The library's file name and its entry, which returns the table.
inline constexpr char kSqliteLibraryName[] = "liborvane_sqlite.so";
inline constexpr char kSqliteApiEntry[] = "orvane_sqlite_api";

/// The table; the first call opens the library. Throws SqlException when it cannot be opened (a
/// later call tries again). Safe to call from any thread.
const SqliteApi &sqlite();

} // namespace orvane

extern "C" {
typedef const orvane::SqliteApi *(*OrvaneSqliteApi)();
}
