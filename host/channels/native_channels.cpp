/*
 * Connects the app's channel names to their host handlers and keeps the resulting HostChannel
 * objects in one process-wide hub. Registration starts the dispatcher, drops channels from an
 * earlier registration, builds one channel per table row and then registers the print channel.
 * That one is held outside the hub, so lookup, listing and shutdown each deal with it separately.
 * The hub has no lock, in keeping with the window-thread rule of HostChannel.
 */
#include "channels/native_channels.h"

#include "channels/asr_gpu_channel.h"
#include "channels/audio_encoder_channel.h"
#include "channels/clipboard_channel.h"
#include "channels/device_stats_channel.h"
#include "channels/host_channel.h"
#include "channels/platform_dispatcher.h"
#include "channels/print_channel.h"
#include "channels/processing_channel.h"
#include "channels/taskbar_channel.h"
#include "channels/updater_channel.h"

#include <QPointer>
#include <QWindow>

#include <memory>
#include <vector>

namespace orvane {

namespace {

struct ChannelEntry {
    const char16_t *name;
    void (*handler)(const MethodCall &, MethodReply);
};

// Registration order; the print channel follows them.
constexpr ChannelEntry kChannels[] = {
    {u"app.orvane/processing", HandleProcessingCall},
    {u"app.orvane/device_stats", HandleDeviceStatsCall},
    {u"app.orvane/audio_encoder", HandleAudioEncoderCall},
    {u"app.orvane/taskbar", HandleTaskbarCall},
    {u"app.orvane/asr_gpu", HandleAsrGpuCall},
    {u"app.orvane/updater", HandleUpdaterCall},
    {u"app.orvane/clipboard", HandleClipboardCall},
};

struct HubState {
    // QPointer turns null when the window is destroyed, so NativeMainWindow does not return a
    // dangling pointer.
    QPointer<QWindow> mainWindow;
    std::vector<std::unique_ptr<HostChannel>> channels;
};

HubState &hub()
{
    static HubState s;
    return s;
}

void clearChannels(HubState &s)
{
    // Handlers go first, while the channel objects that know the names still exist; freeing a
    // channel does not unregister it.
    for (const auto &channel : s.channels)
        channel->clearHandler();
    s.channels.clear();
}

} // namespace

void RegisterNativeChannels(BinaryMessenger *messenger, QWindow *mainWindow)
{
    auto &s = hub();
    s.mainWindow = mainWindow;
    StartPlatformDispatcher();
    // A second registration may come with another messenger: the old one must not keep handlers
    // that belong to channels about to be freed.
    clearChannels(s);
    for (const auto &entry : kChannels) {
        auto channel = std::make_unique<HostChannel>(messenger, QString::fromUtf16(entry.name));
        channel->setHandler(entry.handler);
        s.channels.push_back(std::move(channel));
    }
    RegisterPrintChannel(messenger, mainWindow);
}

void ShutdownNativeChannels()
{
    StopPlatformDispatcher();
    auto &s = hub();
    clearChannels(s);
    ReleasePrintChannel();
    s.mainWindow = nullptr;
}

QWindow *NativeMainWindow()
{
    return hub().mainWindow;
}

// The hub or the print channel keeps ownership. A pointer to a hub channel is valid only until the
// next registration or shutdown, so look it up again for each use, as PostEncodeProgress does.
HostChannel *NativeChannel(const QString &name)
{
    for (const auto &channel : hub().channels) {
        if (channel->name() == name)
            return channel.get();
    }
    // Null when there is no print channel, hence the check before its name is read.
    HostChannel *print = PrintChannel();
    return print && print->name() == name ? print : nullptr;
}

QStringList RegisteredNativeChannels()
{
    QStringList names;
    for (const auto &channel : hub().channels)
        names.append(channel->name());
    if (const HostChannel *print = PrintChannel())
        names.append(print->name());
    return names;
}

} // namespace orvane
