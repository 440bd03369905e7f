#pragma once

// Lets long work on the UI thread give way: after each step the work calls pace(), which returns
// to the event loop once (a zero-length timer) whenever the budget of work time has been used up
// since the last give-way, so that the window keeps painting and input keeps flowing. Time is
// measured with a Stopwatch on the app's clock, which tests replace.
//
//   WorkPacer pacer(24ms);
//   pacer.restart();
//   for (const auto &piece : pieces) {
//       co_await merge(piece);
//       co_await pacer.pace();
//   }

#include "platform/time/stopwatch.h"

#include <QCoroTask>

#include <chrono>

namespace orvane {

class WorkPacer
{
public:
    /// A pacer that gives way after every `budget` of work.
    explicit WorkPacer(std::chrono::microseconds budget);

    /// Starts measuring from 0.
    void restart();
    /// When the budget is used up: returns to the event loop once, then measures from 0 again.
    /// Otherwise completes at once.
    QCoro::Task<void> pace();
    /// Whether pace() would give way now.
    bool isDue() const;

    /// Returns to the event loop once: events already waiting run before the caller continues.
    static QCoro::Task<void> yieldToEventLoop();

private:
    std::chrono::microseconds m_budget;
    Stopwatch m_stopwatch;
};

} // namespace orvane
