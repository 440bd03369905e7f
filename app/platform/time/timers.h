#pragma once

// Timers for the whole app. Code asks `Timers::current()` instead of creating QTimers itself, so
// that a test can install FakeTimers and move time on with FakeClock::advance, without sleeping.
//
//   m_revealTimer = Timers::current().periodic(200ms, this, [this] { revealTick(); });
//   ...
//   m_revealTimer.cancel();   // or let the handle go: it cancels the timer
//
//   co_await Timers::current().delay(500ms);

#include <QCoroTask>
#include <QObject>

#include <chrono>
#include <functional>
#include <memory>

namespace orvane {

/// One started timer, as a Timers implementation keeps it.
class TimerTicket
{
public:
    virtual ~TimerTicket() = default;
    /// Stops the timer; its callback is not called again.
    virtual void cancel() = 0;
    /// True while the callback is still due (a single shot that fired is no longer active).
    virtual bool isActive() const = 0;
};

/// Owns a started timer: cancels it when cancelled, reassigned or destroyed. Empty by default.
class TimerHandle
{
public:
    TimerHandle() = default;
    /// Takes over a started timer.
    explicit TimerHandle(std::shared_ptr<TimerTicket> ticket)
        : m_ticket(std::move(ticket))
    {
    }
    TimerHandle(TimerHandle &&other) noexcept = default;
    /// Cancels the timer held so far and takes over `other`'s.
    TimerHandle &operator=(TimerHandle &&other) noexcept
    {
        if (this != &other) {
            cancel();
            m_ticket = std::move(other.m_ticket);
        }
        return *this;
    }
    TimerHandle(const TimerHandle &) = delete;
    TimerHandle &operator=(const TimerHandle &) = delete;
    ~TimerHandle() { cancel(); }

    /// Stops the timer, if any, and empties the handle.
    void cancel()
    {
        if (auto ticket = std::move(m_ticket))
            ticket->cancel();
    }
    /// True while a timer is held and still due.
    bool isActive() const { return m_ticket && m_ticket->isActive(); }

private:
    std::shared_ptr<TimerTicket> m_ticket;
};

/// Starts timers on the calling thread's event loop (or on a fake one in tests).
class Timers
{
public:
    using Callback = std::function<void()>;

    virtual ~Timers() = default;

    /// Calls `callback` once after `delay`. With a `context`, nothing is called once the context
    /// is destroyed. The timer lives as long as the returned handle.
    [[nodiscard]] TimerHandle singleShot(std::chrono::milliseconds delay, QObject *context, Callback callback)
    {
        return TimerHandle(start(delay, false, context, std::move(callback)));
    }
    /// Calls `callback` every `interval` until cancelled; `context` as for singleShot.
    [[nodiscard]] TimerHandle periodic(std::chrono::milliseconds interval, QObject *context, Callback callback)
    {
        return TimerHandle(start(interval, true, context, std::move(callback)));
    }
    /// Completes after `delay`. Destroying the awaiting coroutine cancels the wait.
    QCoro::Task<> delay(std::chrono::milliseconds delay);

    /// The timers in use: real QTimers unless a test installed others.
    static Timers &current();
    /// Installs `timers` (not owned) as the current timers; nullptr restores the real ones.
    static void setCurrent(Timers *timers);

protected:
    /// Starts one timer; `interval` is the delay of a single shot or the period of a repeating one.
    virtual std::shared_ptr<TimerTicket> start(std::chrono::milliseconds interval, bool repeating, QObject *context,
                                               Callback callback) = 0;
};

/// Timers on QTimer (precise timers, on the calling thread's event loop).
class SystemTimers final : public Timers
{
protected:
    std::shared_ptr<TimerTicket> start(std::chrono::milliseconds interval, bool repeating, QObject *context,
                                       Callback callback) override;
};

} // namespace orvane
