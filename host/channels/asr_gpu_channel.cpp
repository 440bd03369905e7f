#include "channels/asr_gpu_channel.h"

#include "channels/channel_arguments.h"
#include "channels/vulkan_gpus.h"
#include "channels/worker.h"

namespace orvane {

void HandleAsrGpuCall(const MethodCall &call, MethodReply reply)
{
    if (call.method == QLatin1String("enumerate")) {
        if (StartWorker(reply, [] { return MethodResult::success(ListVulkanGpus()); }))
            return;
        reply(MethodResult::success(ListVulkanGpus()));
    } else if (call.method == QLatin1String("configure")) {
        const bool useGpu = GetBoolArgument(call, QStringLiteral("useGpu"));
        const int device = GetIntArgument(call, QStringLiteral("device"), -1);
        // Qt's environment functions take the lock that its own readers take.
        qputenv("ORVANE_ASR_USE_GPU", useGpu ? "1" : "0");
        if (device < 0)
            qunsetenv("GGML_VK_VISIBLE_DEVICES");
        else
            qputenv("GGML_VK_VISIBLE_DEVICES", QByteArray::number(device));
        reply(MethodResult::success());
    } else {
        reply(MethodResult::notImplemented());
    }
}

} // namespace orvane
