#include "platform/time/timers.h"

#include <QPointer>
#include <QTimer>

#include <coroutine>

namespace orvane {

namespace {

Timers *g_override = nullptr;

class QtTicket final : public TimerTicket
{
public:
    QtTicket(std::chrono::milliseconds interval, bool repeating, QObject *context, Timers::Callback callback)
        : m_hasContext(context != nullptr)
        , m_context(context)
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setSingleShot(!repeating);
        m_timer.setInterval(std::max(interval, std::chrono::milliseconds(0)));
        // Connected to the context so that Qt drops the call once the context is gone.
        QObject::connect(&m_timer, &QTimer::timeout, context ? context : &m_timer, std::move(callback));
        m_timer.start();
    }

    void cancel() override { m_timer.stop(); }
    bool isActive() const override { return m_timer.isActive() && (!m_hasContext || m_context); }

private:
    // Destroying the QTimer while its own timeout runs (the callback dropped its handle) is safe:
    // Qt's timer dispatch notices the timer going away and touches it no more.
    QTimer m_timer;
    const bool m_hasContext;
    QPointer<QObject> m_context;
};

// Holds the timer in the awaiting coroutine's frame, so that destroying the coroutine cancels it.
struct DelayAwaiter {
    Timers &timers;
    std::chrono::milliseconds delay;
    TimerHandle handle;

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> waiting)
    {
        handle = timers.singleShot(delay, nullptr, [waiting] { waiting.resume(); });
    }
    void await_resume() const noexcept {}
};

} // namespace

QCoro::Task<> Timers::delay(std::chrono::milliseconds delay)
{
    co_await DelayAwaiter{*this, delay, {}};
}

Timers &Timers::current()
{
    static SystemTimers system;
    return g_override ? *g_override : system;
}

void Timers::setCurrent(Timers *timers)
{
    g_override = timers;
}

std::shared_ptr<TimerTicket> SystemTimers::start(std::chrono::milliseconds interval, bool repeating, QObject *context,
                                                 Callback callback)
{
    return std::make_shared<QtTicket>(interval, repeating, context, std::move(callback));
}

} // namespace orvane
