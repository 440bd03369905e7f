/*
 * Runs a job on a detached thread and sends its result back as a task for the window thread. The
 * reply travels in a shared PendingReply, which the worker hands on to that task. runJob turns
 * exceptions into error results, since one that escaped the thread would end the process.
 */
#include "channels/worker.h"

#include "channels/platform_dispatcher.h"
#include "host_log.h"

#include <QCoreApplication>
#include <QThread>

#include <exception>
#include <system_error>
#include <thread>

namespace orvane {

PendingReply::PendingReply(MethodReply reply)
    : m_reply(std::move(reply))
{
}

void PendingReply::answer(MethodResult result)
{
    Q_ASSERT(QThread::currentThread() == QCoreApplication::instance()->thread());
    // Emptied before the call, so a second answer, even one made from inside the reply, finds
    // nothing to send.
    if (MethodReply reply = std::exchange(m_reply, nullptr))
        reply(std::move(result));
}

MethodReply PendingReply::take()
{
    return std::exchange(m_reply, nullptr);
}

namespace {
MethodResult runJob(const WorkerJob &job)
{
    try {
        return job();
    } catch (const std::exception &error) {
        return MethodResult::error(QStringLiteral("worker_failed"), QString::fromUtf8(error.what()));
    } catch (...) {
        return MethodResult::error(QStringLiteral("worker_failed"), QStringLiteral("The work failed"));
    }
}
} // namespace

bool StartWorker(MethodReply &reply, WorkerJob job)
{
    // Checked before the reply is moved, so the caller's reply is untouched on this path.
    if (!HasPlatformDispatcher())
        return false;
    auto pending = std::make_shared<PendingReply>(std::move(reply));
    try {
        std::thread([pending, job = std::move(job)]() mutable {
            MethodResult result = runJob(job);
            // Destroys what the job captured on this thread, before the answer is posted.
            job = nullptr;
            // The worker gives its share to the completion task, so the reply is released on the
            // window thread whenever the task runs or is dropped there.
            PostToPlatformThread([pending = std::move(pending), result = std::move(result)]() mutable {
                pending->answer(std::move(result));
            });
        }).detach();
    } catch (const std::system_error &error) {
        qCWarning(lcHost) << "A worker thread could not be started:" << error.what();
        // The lambda copied `pending`, so this share still holds the reply after the thread failed
        // to start.
        reply = pending->take();
        return false;
    }
    return true;
}

} // namespace orvane
