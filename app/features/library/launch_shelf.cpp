#include "features/library/launch_shelf.h"

#include "core/app/launch_preferences_controller.h"
#include "features/notes/providers/note_read_providers.h"
#include "router/router.h"

#include <QUrl>

#include <algorithm>

namespace orvane {

namespace {

bool s_handled = false;

} // namespace

bool launchShelfHandled()
{
    return s_handled;
}

void resetLaunchShelfForTesting()
{
    s_handled = false;
}

QCoro::Task<void> maybeOpenLaunchShelf(ProviderContainer &container, QPointer<QObject> view)
{
    if (s_handled)
        co_return;
    // Set before the first wait: a second library built meanwhile must not open it too.
    s_handled = true;
    auto resolving = container.notifier(launchPreferencesProvider).resolveLaunchTarget();
    const std::optional<QString> target = co_await resolving;
    if (!target || target->isEmpty())
        co_return;
    if (*target != allNotebooksId()) {
        QList<Notebook> notebooks;
        try {
            auto reading = container.readFuture(notebooksProvider);
            notebooks = co_await reading;
        } catch (...) {
            // The library shows why its list failed; the start stays there.
            co_return;
        }
        const bool live = std::any_of(notebooks.cbegin(), notebooks.cend(),
                                      [&target](const Notebook &notebook) { return notebook.id == *target; });
        if (!live)
            co_return;
    }
    if (!view)
        co_return;
    container.read(routerProvider)->push(QStringLiteral("/notebook/") + QString::fromUtf8(QUrl::toPercentEncoding(*target)));
}

} // namespace orvane
