#pragma once

// The application's one diagnostic log: "orvane-events.log" (and the rotated
// "orvane-events.1.log") in the support folder. Logging never disturbs the caller: lines are
// formatted at once and written one after the other on a background writer; lines logged before
// `init` are held (at most 128); every failure is swallowed and disables the log for the run.
//
//   EventLog::log(u"capture.chunk-failed"_s, u"segment 3"_s);
//   EventLog::error(u"sync.error"_s, exception);

#include <QCoroTask>
#include <QString>

#include <exception>
#include <optional>

namespace orvane {

class EventLog
{
public:
    EventLog() = delete;

    /// Opens the log in the support folder. Never throws; a failure disables the log for this run.
    static QCoro::Task<void> init();
    /// Adds one line. Returns at once; the write happens later.
    static void log(const QString &event, const QString &detail = {});
    /// Adds one line describing an error: its type name, ": ", the first line of its text (at most
    /// 200 characters) and, with a stack, " | " and its first 8 non-blank lines joined by "; ".
    static void error(const QString &event, const std::exception &error, const QString &stack = {});
    /// The same, for an error known by its type name and text.
    static void error(const QString &event, const QString &typeName, const QString &text, const QString &stack = {});
    /// The log text for a feedback message (at most 131072 characters, starting at a line start),
    /// or nothing when the log is disabled, unopened or empty.
    static QCoro::Task<std::optional<QString>> readForSubmission();

    /// The line that `log` would write, without the time and before the 1024 cut.
    static QString describeError(const QString &typeName, const QString &text, const QString &stack);

    /// Waits for queued writes and forgets all state, so a test can start over.
    static void resetForTesting();
    /// Whether a failure has disabled the log.
    static bool isDisabled();
};

} // namespace orvane
