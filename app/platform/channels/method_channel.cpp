/*
 * Bridges the messenger's callbacks and coroutines in both directions. Outgoing, `invokeMethod`
 * awaits a `ReplyAwaiter` and turns the result into a value or an exception; incoming, the
 * installed lambda starts `answer`, which turns the handler's value or exception back into a
 * `MethodResult`.
 */
#include "platform/channels/method_channel.h"

#include <coroutine>
#include <memory>
#include <optional>

namespace orvane {

namespace {

// Suspends until the messenger replies. The reply may arrive before the coroutine suspends
// (a handler that answers at once), so the shared state decides whether to suspend at all.
struct ReplyAwaiter {
    struct State {
        std::optional<MethodResult> result;
        std::coroutine_handle<> handle;
    };

    BinaryMessenger *messenger;
    QString channel;
    QString method;
    QVariant arguments;
    std::shared_ptr<State> state = std::make_shared<State>();

    bool await_ready() const noexcept { return false; }

    bool await_suspend(std::coroutine_handle<> handle)
    {
        auto st = state;
        messenger->send(channel, method, arguments, [st](MethodResult result) {
            st->result = std::move(result);
            // The handle is still empty when the reply comes from inside `send`, so nothing is
            // resumed here. Emptying it before resuming keeps a second reply from resuming the
            // coroutine again.
            if (auto h = std::exchange(st->handle, {}))
                h.resume();
        });
        // A reply given inside `send` is already stored, and returning false lets the coroutine
        // carry on without suspending.
        if (st->result)
            return false;
        st->handle = handle;
        return true;
    }

    MethodResult await_resume() { return std::move(*state->result); }
};

// Runs a handler's task and forwards its outcome to the reply.
QCoro::Task<> answer(MethodChannel::Handler handler, QString method, QVariant arguments, MethodReply reply)
{
    MethodResult result;
    try {
        result = MethodResult::success(co_await handler(method, arguments));
    } catch (const PlatformException &e) {
        // Both channel exceptions derive from `std::exception`, so they are caught before the
        // general clause, which would reduce them to the code "error".
        result = MethodResult::error(e.code(), e.message(), e.details());
    } catch (const MissingPluginException &) {
        result = MethodResult::notImplemented();
    } catch (const std::exception &e) {
        result = MethodResult::error(QStringLiteral("error"), QString::fromUtf8(e.what()));
    }
    // Outside the try block, so an exception thrown by the reply itself does not lead to a second
    // answer.
    reply(std::move(result));
}

} // namespace

MethodChannel::MethodChannel(QString name, BinaryMessenger *messenger)
    : m_name(std::move(name))
    , m_messenger(messenger)
{
}

MethodChannel::~MethodChannel()
{
    // A channel that only made calls leaves alone a handler that another channel installed under
    // the same name.
    if (m_hasHandler && m_messenger)
        m_messenger->setHandler(m_name, {});
}

QCoro::Task<QVariant> MethodChannel::invokeMethod(QString method, QVariant arguments)
{
    if (!m_messenger)
        throw MissingPluginException(m_name, method);
    // Copied into the coroutine frame because the channel may be destroyed while the reply is
    // awaited, and the last throw still needs the name.
    const QString channel = m_name;
    // A named awaiter: g++ 12 destroys a braced temporary operand of co_await twice.
    ReplyAwaiter awaiter{m_messenger, channel, method, arguments};
    const MethodResult result = co_await awaiter;
    switch (result.kind) {
    case MethodResult::Kind::Success:
        co_return result.value;
    case MethodResult::Kind::Error:
        throw PlatformException(result.code, result.message, result.details);
    case MethodResult::Kind::NotImplemented:
        break;
    }
    throw MissingPluginException(channel, method);
}

void MethodChannel::setMethodCallHandler(Handler handler)
{
    if (!m_messenger)
        return;
    m_hasHandler = static_cast<bool>(handler);
    if (!handler) {
        m_messenger->setHandler(m_name, {});
        return;
    }
    m_messenger->setHandler(m_name, [handler = std::move(handler)](const QString &method, const QVariant &arguments, MethodReply reply) {
        // The returned task is dropped; `answer` takes its parameters by value, so they live on in
        // its own frame after this lambda returns.
        answer(handler, method, arguments, std::move(reply));
    });
}

} // namespace orvane
