#include "app/boot_splash_controller.h"

#include "core/data/note_repository_provider.h"
#include "platform/state/qml_provider_scope.h"

#include <QQmlEngine>

namespace orvane {

BootSplashController::BootSplashController(QObject *parent)
    : QObject(parent)
{
}

BootSplashController::~BootSplashController() = default;

void BootSplashController::componentComplete()
{
    if (QQmlEngine *engine = qmlEngine(this))
        start(QmlProviderScope::of(*engine));
}

void BootSplashController::start(ProviderContainer &container)
{
    if (m_started)
        return;
    m_started = true;
    Timers &timers = Timers::current();
    m_minimumTimer = timers.singleShot(kMinimum, this, [this] {
        m_minimumElapsed = true;
        tryDismiss();
    });
    m_maximumTimer = timers.singleShot(kMaximum, this, [this] {
        m_minimumElapsed = true;
        m_ready = true;
        tryDismiss();
    });
    // "Ready" means the opening has ended, successfully or not. The watch also starts it.
    using Repository = AsyncValue<std::shared_ptr<NoteRepository>>;
    m_store = container.watch(noteRepositoryProvider, [this](const Repository &repository) {
        if (m_ready || repository.isLoading())
            return;
        m_ready = true;
        // After the frame that saw it: the view is not changed while it is being built.
        QMetaObject::invokeMethod(this, &BootSplashController::tryDismiss, Qt::QueuedConnection);
    });
}

void BootSplashController::tryDismiss()
{
    if (!m_visible || !m_minimumElapsed || !m_ready)
        return;
    m_visible = false;
    Q_EMIT visibleChanged();
    m_removalTimer = Timers::current().singleShot(kFade, this, [this] {
        m_shown = false;
        // Gone from the window: the store no longer concerns the splash.
        m_store.cancel();
        Q_EMIT shownChanged();
    });
}

} // namespace orvane
