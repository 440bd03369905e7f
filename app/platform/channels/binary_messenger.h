#pragma once

// The seam between the application library and the host program. The host owns a
// BinaryMessenger pair, registers its channel handlers on the host side and hands the app side
// to the app's exported entry. Values are the standard codec's kinds carried as QVariant: null,
// bool, integers, doubles, strings, lists and string-keyed maps.
//
// Header-only on purpose: the host loads libapp.so at run time and does not link it, so both
// binaries compile these few inline classes themselves.

#include <QHash>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>

namespace orvane {

/// The answer to one method call: a value, an error (code, message, details) or "not implemented".
struct MethodResult {
    enum class Kind { Success, Error, NotImplemented };
    Kind kind = Kind::NotImplemented;
    QVariant value;
    QString code;
    QString message;
    QVariant details;

    static MethodResult success(QVariant v = {}) { return {Kind::Success, std::move(v), {}, {}, {}}; }
    static MethodResult error(QString code, QString message = {}, QVariant details = {})
    {
        return {Kind::Error, {}, std::move(code), std::move(message), std::move(details)};
    }
    static MethodResult notImplemented() { return {}; }
};

using MethodReply = std::function<void(MethodResult)>;
using MethodHandler = std::function<void(const QString &method, const QVariant &arguments, MethodReply reply)>;

/// One side of a two-sided message channel hub. Replies may be given later, but always on the
/// thread that owns the messenger (the UI thread).
class BinaryMessenger
{
public:
    virtual ~BinaryMessenger() = default;
    /// Sends a call to the other side's handler for `channel`; a channel without handler
    /// answers "not implemented" at once.
    virtual void send(const QString &channel, const QString &method, const QVariant &arguments, MethodReply reply) = 0;
    /// Installs the handler that answers calls arriving on `channel`; an empty handler removes it.
    virtual void setHandler(const QString &channel, MethodHandler handler) = 0;
};

/// Two connected in-process endpoints. The host uses one pair for its lifetime; tests use
/// another to stand in for the host.
class LocalMessengerPair
{
public:
    LocalMessengerPair()
        : m_host(std::make_unique<Endpoint>())
        , m_app(std::make_unique<Endpoint>())
    {
        m_host->peer = m_app.get();
        m_app->peer = m_host.get();
    }

    BinaryMessenger *hostSide() const { return m_host.get(); }
    BinaryMessenger *appSide() const { return m_app.get(); }

private:
    struct Endpoint final : BinaryMessenger {
        Endpoint *peer = nullptr;
        QHash<QString, MethodHandler> handlers;

        void send(const QString &channel, const QString &method, const QVariant &arguments, MethodReply reply) override
        {
            // A copy, so that a handler may replace itself while it runs.
            const MethodHandler handler = peer->handlers.value(channel);
            if (!reply)
                reply = [](MethodResult) {};
            if (!handler) {
                reply(MethodResult::notImplemented());
                return;
            }
            // Exactly one answer reaches the caller, however often a handler replies.
            auto answered = std::make_shared<bool>(false);
            handler(method, arguments, [reply, answered](MethodResult r) {
                if (*answered)
                    return;
                *answered = true;
                reply(std::move(r));
            });
        }

        void setHandler(const QString &channel, MethodHandler handler) override
        {
            if (handler)
                handlers.insert(channel, std::move(handler));
            else
                handlers.remove(channel);
        }
    };

    std::unique_ptr<Endpoint> m_host;
    std::unique_ptr<Endpoint> m_app;
};

} // namespace orvane
