#pragma once

// A named method channel over the host's BinaryMessenger: the app calls the host with
// `invokeMethod`, and answers the host's own calls on the same channel (progress, actions)
// through a handler.
//
//   MethodChannel taskbar(u"app.orvane/taskbar"_s, messenger);
//   co_await taskbar.invokeMethod(u"setRecording"_s, QVariantMap{{u"on"_s, true}});

#include "platform/channels/binary_messenger.h"
#include "platform/channels/platform_exception.h"

#include <QCoroTask>

#include <functional>

namespace orvane {

class MethodChannel
{
public:
    /// Answers one incoming call: returns its value or throws PlatformException /
    /// MissingPluginException.
    using Handler = std::function<QCoro::Task<QVariant>(const QString &method, const QVariant &arguments)>;

    /// `messenger` may be null (no host): every call then fails as not implemented.
    MethodChannel(QString name, BinaryMessenger *messenger);
    ~MethodChannel();
    MethodChannel(const MethodChannel &) = delete;
    MethodChannel &operator=(const MethodChannel &) = delete;

    QString name() const { return m_name; }

    /// Calls `method` on the host. Throws PlatformException for an error answer and
    /// MissingPluginException when nothing handles it.
    QCoro::Task<QVariant> invokeMethod(QString method, QVariant arguments = {});

    /// Installs the handler of calls from the host; an empty handler removes it.
    void setMethodCallHandler(Handler handler);

private:
    QString m_name;
    BinaryMessenger *m_messenger;
    bool m_hasHandler = false;
};

} // namespace orvane
