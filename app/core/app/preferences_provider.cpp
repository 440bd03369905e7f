#include "core/app/preferences_provider.h"

#include "core/app/app_folders.h"
#include "core/app/event_log.h"
#include "platform/prefs/json_file_preferences.h"

#include <QDir>

namespace orvane {

std::shared_ptr<Preferences> openPreferenceStore()
{
    // A missing folder only costs the writes, which report their own failure; reads still work.
    QDir().mkpath(appSupportDir());
    auto store = std::make_shared<JsonFilePreferences>(preferencesFilePath());
    if (const QString problem = store->loadProblem(); !problem.isEmpty())
        EventLog::log(QStringLiteral("prefs.load-failed"), problem);
    return store;
}

} // namespace orvane
