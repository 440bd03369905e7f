/*
 * Carries the page's messages to the print window: the script built here forwards each call to
 * PrintBridge, which emits it as a signal.
 */
#include "print/print_bridge.h"

#include <QFile>

namespace orvane {

void PrintBridge::postMessage(const QJsonValue &message)
{
    Q_EMIT messagePosted(message);
}

QString printBridgeScript()
{
    // The web channel's client script ships inside the Qt WebChannel library.
    QFile client(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
    // Without the client the shim still defines postMessage, but returns before it connects, so
    // messages stay in the queue.
    QString script = client.open(QIODevice::ReadOnly) ? QString::fromUtf8(client.readAll()) : QString();
    // The arg call binds to this literal alone, so a percent sign in the client script is left as
    // it is.
    script += QStringLiteral(
                  "\n(function(){"
                  "var queue=[];var bridge=null;"
                  "function send(m){bridge.postMessage(m);}"
                  "window.chrome=window.chrome||{};"
                  "window.chrome.webview={postMessage:function(m){if(bridge)send(m);else queue.push(m);}};"
                  "if(typeof QWebChannel!=='function'||!window.qt||!qt.webChannelTransport)return;"
                  "new QWebChannel(qt.webChannelTransport,function(channel){"
                  "bridge=channel.objects.%1;if(!bridge)return;"
                  "var waiting=queue;queue=[];waiting.forEach(send);});"
                  "})();")
                  .arg(QLatin1StringView(kPrintBridgeName));
    return script;
}

} // namespace orvane
