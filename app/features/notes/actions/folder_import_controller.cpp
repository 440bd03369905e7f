/*
 * Holds the import's phase, counts and message as one state value that is replaced whole at every
 * step, and clears a closing message after a while unless a newer scan has begun.
 */
#include "features/notes/actions/folder_import_controller.h"

#include <algorithm>
#include <chrono>

namespace orvane {

namespace {

using namespace std::chrono_literals;

constexpr auto kMessageTime = 5s;

} // namespace

double FolderImportState::progress() const
{
    if (total == 0)
        return 0.0;
    return std::clamp(double(done) / double(total), 0.0, 1.0);
}

FolderImportState FolderImportState::withDone(int handled) const
{
    FolderImportState next = *this;
    next.done = handled;
    return next;
}

FolderImportState FolderImportController::build(Ref &)
{
    return {};
}

void FolderImportController::startScanning()
{
    ++m_generation;
    setState({.phase = FolderImportPhase::scanning, .message = QStringLiteral("Scanning folder…")});
}

void FolderImportController::beginImport(int total)
{
    // The fields not named take their defaults, so the count restarts at 0 and the scanning
    // message is dropped.
    setState({.phase = FolderImportPhase::importing, .total = total});
}

void FolderImportController::setDone(int handled)
{
    if (state().phase == FolderImportPhase::importing)
        setState(state().withDone(handled));
}

void FolderImportController::finish(const QString &message)
{
    terminal(FolderImportPhase::done, message);
}

void FolderImportController::fail(const QString &message)
{
    terminal(FolderImportPhase::error, message);
}

// A plain flag without a lock, so claim and release belong on one thread.
bool FolderImportController::claim()
{
    if (m_claimed)
        return false;
    m_claimed = true;
    return true;
}

void FolderImportController::release()
{
    m_claimed = false;
}

// The timer remembers the generation it was set in. A message from scan 1 carries 1; if scan 2
// starts within the 5 seconds, the timer finds 2 and leaves the new progress alone.
void FolderImportController::terminal(FolderImportPhase phase, const QString &message)
{
    const int generation = m_generation;
    setState({.phase = phase, .message = message});
    m_backToIdle = Timers::current().singleShot(kMessageTime, nullptr, [this, generation] {
        if (generation == m_generation)
            setState({});
    });
}

} // namespace orvane
