#include "channels/asr_gpu_channel.h"

#include "channels/channel_arguments.h"
#include "channels/vulkan_gpus.h"
#include "channels/worker.h"

#include <mutex>

namespace orvane {

namespace {

struct ChoiceHolder {
    std::mutex mutex;
    AsrGpuChoice choice;
};

ChoiceHolder &holder()
{
    static ChoiceHolder h;
    return h;
}

void record(AsrGpuChoice choice)
{
    auto &h = holder();
    const std::lock_guard lock(h.mutex);
    h.choice = choice;
}

} // namespace

void HandleAsrGpuCall(const MethodCall &call, MethodReply reply)
{
    if (call.method == QLatin1String("enumerate")) {
        if (StartWorker(reply, [] { return MethodResult::success(ListVulkanGpus()); }))
            return;
        reply(MethodResult::success(ListVulkanGpus()));
    } else if (call.method == QLatin1String("configure")) {
        const bool useGpu = GetBoolArgument(call, QStringLiteral("useGpu"));
        const int device = GetIntArgument(call, QStringLiteral("device"), -1);
        // glibc's setenv may move the environment while another thread's getenv reads it (the
        // Vulkan loader on the listing worker, TZ lookups, library start-up code), so the choice
        // is recorded here instead of in ORVANE_ASR_USE_GPU and GGML_VK_VISIBLE_DEVICES.
        record({useGpu, device < 0 ? -1 : device});
        reply(MethodResult::success());
    } else {
        reply(MethodResult::notImplemented());
    }
}

AsrGpuChoice CurrentAsrGpuChoice()
{
    auto &h = holder();
    const std::lock_guard lock(h.mutex);
    return h.choice;
}

void ResetAsrGpuChoiceForTesting()
{
    record({});
}

} // namespace orvane
