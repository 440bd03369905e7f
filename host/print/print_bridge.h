#pragma once

// What the printable page posts to the print window ("ready", "beforeprint", "afterprint"). The
// page calls `window.chrome.webview.postMessage(text)`; a script the window adds to the page's
// main world (printBridgeScript) forwards each call over a web channel to this object.

#include <QJsonValue>
#include <QObject>
#include <QString>

namespace orvane {

class PrintBridge : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    /// Called by the page's script; `message` is whatever the page passed.
    Q_INVOKABLE void postMessage(const QJsonValue &message);

Q_SIGNALS:
    /// One message as the page posted it (not necessarily a string).
    void messagePosted(const QJsonValue &message);
};

/// The name the bridge is registered under on the web channel.
inline constexpr char kPrintBridgeName[] = "orvanePrint";

/// The script that gives the page `window.chrome.webview.postMessage`: the web channel's client
/// followed by a shim that queues messages until the channel is up.
QString printBridgeScript();

} // namespace orvane
