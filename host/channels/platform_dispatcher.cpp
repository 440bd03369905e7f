#include "channels/platform_dispatcher.h"

#include "host_log.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QThread>

#include <exception>
#include <mutex>
#include <utility>

namespace orvane {

namespace {

class TaskEvent final : public QEvent
{
public:
    explicit TaskEvent(PlatformTask task)
        : QEvent(eventType())
        , m_task(std::move(task))
    {
    }

    static QEvent::Type eventType()
    {
        static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
        return type;
    }

    PlatformTask takeTask() { return std::move(m_task); }

private:
    PlatformTask m_task;
};

// Lives on the window thread. Qt deletes the events still queued for an object when the object
// is destroyed, which is what drops the tasks that were posted but not yet run.
class PlatformDispatcher final : public QObject
{
public:
    bool event(QEvent *event) override
    {
        if (event->type() != TaskEvent::eventType())
            return QObject::event(event);
        PlatformTask task = static_cast<TaskEvent *>(event)->takeTask();
        try {
            if (task)
                task();
        } catch (const std::exception &error) {
            qCWarning(lcHost) << "A posted task failed:" << error.what();
        } catch (...) {
            qCWarning(lcHost) << "A posted task failed";
        }
        return true;
    }
};

// Workers read the pointer while the window thread may be stopping the dispatcher; the lock
// keeps a post from reaching an object that is being destroyed.
std::mutex g_mutex;
PlatformDispatcher *g_dispatcher = nullptr;

} // namespace

void StartPlatformDispatcher()
{
    std::lock_guard lock(g_mutex);
    if (!g_dispatcher)
        g_dispatcher = new PlatformDispatcher;
}

void StopPlatformDispatcher()
{
    PlatformDispatcher *dispatcher = nullptr;
    {
        std::lock_guard lock(g_mutex);
        dispatcher = std::exchange(g_dispatcher, nullptr);
    }
    Q_ASSERT(!dispatcher || dispatcher->thread() == QThread::currentThread());
    // Outside the lock: destroying the queued tasks may release replies whose owners post again.
    delete dispatcher;
}

bool HasPlatformDispatcher()
{
    std::lock_guard lock(g_mutex);
    return g_dispatcher != nullptr;
}

void PostToPlatformThread(PlatformTask task)
{
    {
        std::lock_guard lock(g_mutex);
        if (g_dispatcher) {
            QCoreApplication::postEvent(g_dispatcher, new TaskEvent(std::move(task)));
            return;
        }
    }
    // Dropped: `task` is destroyed here, outside the lock.
}

} // namespace orvane
