#include "channels/clipboard_channel.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include <algorithm>

namespace orvane {

namespace {
bool clipboardHasImage()
{
    const QMimeData *data = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
    if (!data)
        return false;
    if (data->hasImage())
        return true;
    // Qt turns another program's image/* offer into an image; data set inside this process keeps
    // only the MIME types it was given.
    const QStringList formats = data->formats();
    return std::any_of(formats.cbegin(), formats.cend(),
                       [](const QString &format) { return format.startsWith(QLatin1String("image/")); });
}
} // namespace

void HandleClipboardCall(const MethodCall &call, MethodReply reply)
{
    if (call.method != QLatin1String("hasImage")) {
        reply(MethodResult::notImplemented());
        return;
    }
    reply(MethodResult::success(clipboardHasImage()));
}

} // namespace orvane
