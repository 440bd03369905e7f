/*
 * Turns calls from a recorder implementation into queued events on `m_context`, which belongs to
 * the thread that constructed the recorder. Each data or error event captures the stream current
 * when it is posted, so a chunk posted before the next `beginStream` still goes to the old
 * handlers.
 */
#include "platform/audio/recorder.h"

#include <QMetaObject>
#include <QObject>

#include <utility>

namespace orvane {

struct Recorder::Stream {
    PcmHandlers handlers;
};

Recorder::Recorder()
    : m_context(std::make_unique<QObject>())
{
}

Recorder::~Recorder() = default;

Subscription Recorder::onStateChanged(std::function<void(RecordState)> listener)
{
    return m_states.listen(std::move(listener));
}

Subscription Recorder::beginStream(PcmHandlers handlers)
{
    auto stream = std::make_shared<Stream>(Stream{std::move(handlers)});
    m_stream = stream;
    // Only a weak pointer is held, so a subscription kept after the stream has ended does not keep
    // the handlers alive.
    std::weak_ptr<Stream> weak = stream;
    return Subscription([weak] {
        if (auto cancelled = weak.lock())
            cancelled->handlers = {};
    });
}

void Recorder::postData(QByteArray pcm)
{
    if (!m_stream || pcm.isEmpty())
        return;
    post([stream = m_stream, pcm = std::move(pcm)] {
        // A copy: the handler may cancel its own subscription, which clears the stored one.
        if (auto onData = stream->handlers.onData)
            onData(pcm);
    });
}

void Recorder::postError(std::exception_ptr error)
{
    if (!m_stream)
        return;
    post([stream = m_stream, error] {
        if (auto onError = stream->handlers.onError)
            onError(error);
    });
}

void Recorder::endStream()
{
    // `m_stream` is null at once, so later `postData` calls do nothing, while the clearing waits
    // behind chunks already queued.
    if (auto ended = std::exchange(m_stream, nullptr))
        post([ended] { ended->handlers = {}; });
}

void Recorder::postState(RecordState state)
{
    post([states = m_states, state] { states.emit(state); });
}

void Recorder::post(std::function<void()> event)
{
    QMetaObject::invokeMethod(m_context.get(), std::move(event), Qt::QueuedConnection);
}

} // namespace orvane
