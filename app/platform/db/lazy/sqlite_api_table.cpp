// The entry of the SQLCipher library (see platform/db/sqlite_api.h): the table of the functions
// the store calls. It is the library's only exported symbol.

#include "platform/db/sqlite_api.h"

#include <QtGlobal>

// The entry is looked up by its plain name at run time, so it needs C linkage and the export;
// without them resolving kSqliteApiEntry would find nothing.
extern "C" Q_DECL_EXPORT const orvane::SqliteApi *orvane_sqlite_api()
{
    // Filled by position, so the order must be that of SqliteApi's members. Two members of the
    // same type, such as changes64 and total_changes64, could be swapped without a compile error.
    static const orvane::SqliteApi api{
        &sqlite3_open_v2,
        &sqlite3_close_v2,
        &sqlite3_errstr,
        &sqlite3_errmsg,
        &sqlite3_extended_errcode,
        &sqlite3_extended_result_codes,
        &sqlite3_db_config,
        &sqlite3_prepare_v3,
        &sqlite3_finalize,
        &sqlite3_step,
        &sqlite3_reset,
        &sqlite3_clear_bindings,
        &sqlite3_sql,
        &sqlite3_bind_parameter_count,
        &sqlite3_bind_null,
        &sqlite3_bind_int64,
        &sqlite3_bind_double,
        &sqlite3_bind_text64,
        &sqlite3_bind_zeroblob,
        &sqlite3_bind_blob64,
        &sqlite3_column_count,
        &sqlite3_column_name,
        &sqlite3_column_type,
        &sqlite3_column_int64,
        &sqlite3_column_double,
        &sqlite3_column_text,
        &sqlite3_column_blob,
        &sqlite3_column_bytes,
        &sqlite3_changes64,
        &sqlite3_total_changes64,
        &sqlite3_last_insert_rowid,
        &sqlite3_get_autocommit,
    };
    // The table has static storage, so the pointer that sqlite() keeps stays valid after this
    // returns.
    return &api;
}
