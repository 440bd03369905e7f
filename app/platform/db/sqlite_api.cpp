/*
 * Hands out the table of SQLite functions: the first call opens the side library, and the table's
 * address is then published in an atomic pointer that later calls read without locking. A failed
 * load throws and leaves the pointer null, so the next call tries again.
 */
#include "platform/db/sqlite_api.h"

#include "platform/db/sql_exception.h"
#include "platform/libraries/side_library.h"

#include <atomic>
#include <mutex>

namespace orvane {

const SqliteApi &sqlite()
{
    // Read on every call into SQLite: an atomic load once the table is known.
    static std::atomic<const SqliteApi *> known{nullptr};
    if (const SqliteApi *api = known.load(std::memory_order_acquire))
        return *api;
    static std::mutex mutex;
    const std::lock_guard lock(mutex);
    // Another thread may have loaded the table while this one waited. The mutex already orders
    // this read, so relaxed is enough.
    if (const SqliteApi *api = known.load(std::memory_order_relaxed))
        return *api;
    QString error;
    QLibrary *library = openSideLibrary(kSqliteLibraryName, &error);
    const auto entry = library ? reinterpret_cast<OrvaneSqliteApi>(library->resolve(kSqliteApiEntry)) : nullptr;
    const SqliteApi *api = entry ? entry() : nullptr;
    if (!api) {
        throw SqlException(SQLITE_ERROR, QStringLiteral("The database library could not be loaded (%1).")
                                             .arg(library ? library->errorString() : error));
    }
    known.store(api, std::memory_order_release);
    return *api;
}

} // namespace orvane
