#include "core/sync/sync_store.h"

#include "platform/prefs/preferences.h"

namespace orvane {

bool SyncStore::hasAccount(const Preferences &preferences)
{
    return preferences.containsKey(accountKey());
}

} // namespace orvane
