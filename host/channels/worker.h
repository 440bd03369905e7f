#pragma once

// The worker pattern of the channels whose work is long (listing graphics processors, encoding
// audio, installing an update): the handler validates on the window thread, a detached thread
// does the work, and the answer comes back to the window thread through PostToPlatformThread.

#include "platform/channels/binary_messenger.h"

#include <functional>
#include <memory>

namespace orvane {

/// A reply that a worker answers later. Shared between the worker and its completion task;
/// answered once, on the window thread.
class PendingReply
{
public:
    /// Takes over `reply`.
    explicit PendingReply(MethodReply reply);

    /// Answers the call; later answers are ignored. Window thread only.
    void answer(MethodResult result);

    /// Hands the unanswered reply back, for a caller that could not start its worker.
    MethodReply take();

private:
    MethodReply m_reply;
};

/// Work done on a worker thread. It must not touch a channel; it may post tasks of its own (for
/// example progress) with PostToPlatformThread, which run before its answer.
using WorkerJob = std::function<MethodResult()>;

/// Runs `job` on a detached thread and answers `reply` with its result on the window thread.
/// Returns false and leaves `reply` with the caller when there is no dispatcher or no thread can
/// be started; the caller then takes its own fallback. A job that throws answers the error
/// "worker_failed" with the exception's text.
bool StartWorker(MethodReply &reply, WorkerJob job);

} // namespace orvane
