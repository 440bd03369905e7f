#include "core/pipeline/legacy_model_cleanup.h"

#include "platform/prefs/preferences.h"

#include <QCoroFuture>
#include <QDir>
#include <QtConcurrent/QtConcurrentRun>

namespace orvane {

QCoro::Task<void> cleanUpLegacyStreamingModels(Preferences &preferences, QString cacheDir)
{
    const QString key = QString::fromUtf16(kLegacyStreamingModelsRemovedKey);
    if (preferences.getBool(key).value_or(false))
        co_return;
    const QString folder = cacheDir + u'/' + QString::fromUtf16(kLegacyStreamingModelsFolder);
    // The folder may hold gigabytes: delete it off the UI thread.
    // Named before awaiting: GCC 12 may destroy a co_await expression's temporaries twice.
    const auto removal = QtConcurrent::run([folder] {
        QDir dir(folder);
        return !dir.exists() || dir.removeRecursively();
    });
    const bool removed = co_await removal;
    if (!removed)
        co_return;
    try {
        preferences.setBool(key, true);
    } catch (const std::exception &) {
        // The next start tries again.
    }
}

} // namespace orvane
