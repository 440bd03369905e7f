#include "core/app/preferences_provider.h"

#include "core/app/app_folders.h"
#include "platform/prefs/json_file_preferences.h"

#include <QDir>

namespace orvane {

std::shared_ptr<Preferences> openPreferenceStore()
{
    // A missing folder only costs the writes, which report their own failure; reads still work.
    QDir().mkpath(appSupportDir());
    return std::make_shared<JsonFilePreferences>(preferencesFilePath());
}

} // namespace orvane
