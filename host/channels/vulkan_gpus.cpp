/*
 * Lists graphics processors through a Vulkan loader that is opened for one call and closed again.
 * ListVulkanGpus resolves each function by name, since no prototypes are linked: first the
 * loader's entry point, then instance creation, then the functions of the created instance. Two
 * scope guards undo the work on each early return. The call keeps its state in locals.
 */
#include "channels/vulkan_gpus.h"

#include "host_log.h"

#include <QLibrary>
#include <QVariantMap>

#define VK_NO_PROTOTYPES
#include <vulkan/vulkan.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace orvane {

namespace {

// Unloads the loader on every way out.
class LoaderLibrary
{
public:
    explicit LoaderLibrary(const QString &name)
        : m_library(name, 1)
    {
    }
    ~LoaderLibrary()
    {
        if (m_library.isLoaded())
            m_library.unload();
    }
    LoaderLibrary(const LoaderLibrary &) = delete;
    LoaderLibrary &operator=(const LoaderLibrary &) = delete;

    QLibrary &library() { return m_library; }

private:
    QLibrary m_library;
};

// Destroys the instance on every way out, when the driver offers a way to.
class Instance
{
public:
    Instance(VkInstance instance, PFN_vkGetInstanceProcAddr getProcAddr)
        : m_instance(instance)
        , m_destroy(reinterpret_cast<PFN_vkDestroyInstance>(getProcAddr(instance, "vkDestroyInstance")))
    {
    }
    ~Instance()
    {
        if (m_destroy)
            m_destroy(m_instance, nullptr);
    }
    Instance(const Instance &) = delete;
    Instance &operator=(const Instance &) = delete;

private:
    VkInstance m_instance;
    PFN_vkDestroyInstance m_destroy;
};

QVariantMap gpuEntry(uint32_t index, const VkPhysicalDeviceProperties &properties, const char *type)
{
    // The name is bounded by its array even when a driver leaves out the terminating zero.
    const auto length = strnlen(properties.deviceName, VK_MAX_PHYSICAL_DEVICE_NAME_SIZE);
    return {
        {QStringLiteral("index"), static_cast<int>(index)},
        {QStringLiteral("name"), QString::fromUtf8(properties.deviceName, static_cast<qsizetype>(length))},
        {QStringLiteral("type"), QString::fromLatin1(type)},
    };
}

} // namespace

QVariantList ListVulkanGpus(const QString &loader)
{
    QVariantList gpus;
    // Declared before the instance guard and so destroyed after it: vkDestroyInstance must run
    // while the loader's code is still mapped.
    LoaderLibrary library(loader);
    if (!library.library().load()) {
        qCDebug(lcHost) << "No Vulkan loader:" << library.library().errorString();
        return gpus;
    }
    const auto getProcAddr =
        reinterpret_cast<PFN_vkGetInstanceProcAddr>(library.library().resolve("vkGetInstanceProcAddr"));
    if (!getProcAddr)
        return gpus;
    // Instance creation is a global command, so it is looked up with a null instance; the
    // functions below need the real handle.
    const auto createInstance = reinterpret_cast<PFN_vkCreateInstance>(getProcAddr(nullptr, "vkCreateInstance"));
    if (!createInstance)
        return gpus;

    VkApplicationInfo app{};
    app.sType = VK_STRUCTURE_TYPE_APPLICATION_INFO;
    app.pApplicationName = "Orvane";
    app.apiVersion = VK_API_VERSION_1_1;
    VkInstanceCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO;
    info.pApplicationInfo = &app;
    VkInstance handle = nullptr;
    const VkResult created = createInstance(&info, nullptr, &handle);
    if (created != VK_SUCCESS || !handle) {
        qCDebug(lcHost) << "No Vulkan 1.1 instance, result" << created;
        return gpus;
    }
    const Instance instance(handle, getProcAddr);

    const auto enumerate =
        reinterpret_cast<PFN_vkEnumeratePhysicalDevices>(getProcAddr(handle, "vkEnumeratePhysicalDevices"));
    const auto properties =
        reinterpret_cast<PFN_vkGetPhysicalDeviceProperties>(getProcAddr(handle, "vkGetPhysicalDeviceProperties"));
    if (!enumerate || !properties)
        return gpus;
    uint32_t count = 0;
    // Error results are negative in Vulkan. This first call passes no array and only asks for the
    // number of devices.
    if (enumerate(handle, &count, nullptr) < 0 || count == 0)
        return gpus;
    std::vector<VkPhysicalDevice> devices(count);
    // The device list may change between the two calls. If it grew, the array is filled as far as
    // it goes and the rest is left out; if it shrank, `count` comes back smaller.
    enumerate(handle, &count, devices.data());
    // The second call writes back how many it filled; never more than there is room for.
    count = std::min<uint32_t>(count, static_cast<uint32_t>(devices.size()));
    // The index is the position in the full enumeration. With a software device at 0 and a
    // discrete one at 1, the list holds a single entry whose index is 1, so an index must not be
    // used as a position in the returned list.
    for (uint32_t i = 0; i < count; ++i) {
        VkPhysicalDeviceProperties deviceProperties{};
        properties(devices[i], &deviceProperties);
        if (deviceProperties.deviceType == VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU)
            gpus.append(gpuEntry(i, deviceProperties, "discrete"));
        else if (deviceProperties.deviceType == VK_PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU)
            gpus.append(gpuEntry(i, deviceProperties, "integrated"));
    }
    return gpus;
}

} // namespace orvane
