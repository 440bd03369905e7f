// A stand-in for the Vulkan loader (libvulkan.so.1) that the GPU-listing tests put on the library
// path. It serves the entry points that listing uses and describes the devices named in the
// environment, read at each instance creation:
//   ORVANE_FAKE_VULKAN_DEVICES  "type:name,type:name…" with type cpu, discrete, integrated, virtual
//                               or other, in enumeration order
//   ORVANE_FAKE_VULKAN_RESULT   "incompatible" makes instance creation fail
//   ORVANE_FAKE_VULKAN_LOG      a file that gets one line per created and destroyed instance

#include <vulkan/vulkan.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// The Vulkan header declares its handles as pointers to structs it leaves undefined. Defining them
// here makes a handle a plain pointer to this data.
struct VkPhysicalDevice_T {
    VkPhysicalDeviceType type;
    std::string name;
};

// Device handles point into this vector, so it must not grow or shrink after creation, and they
// end with the instance.
struct VkInstance_T {
    std::vector<VkPhysicalDevice_T> devices;
};

namespace {

// An unset variable reads as empty text, so callers need no null check.
const char *env(const char *name)
{
    const char *value = std::getenv(name);
    return value ? value : "";
}

void log(const std::string &line)
{
    const char *path = env("ORVANE_FAKE_VULKAN_LOG");
    if (!*path)
        return;
    // Appending and closing for each line lets several instances share one file. A file that
    // cannot be opened is passed over in silence.
    if (FILE *file = std::fopen(path, "a")) {
        std::fprintf(file, "%s\n", line.c_str());
        std::fclose(file);
    }
}

VkPhysicalDeviceType typeNamed(const std::string &type)
{
    if (type == "discrete")
        return VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU;
    if (type == "integrated")
        return VK_PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU;
    if (type == "virtual")
        return VK_PHYSICAL_DEVICE_TYPE_VIRTUAL_GPU;
    if (type == "cpu")
        return VK_PHYSICAL_DEVICE_TYPE_CPU;
    return VK_PHYSICAL_DEVICE_TYPE_OTHER;
}

// For "cpu:A,virtual:B" the first comma is at 5, giving the item "cpu:A"; the next search starts
// at 6, finds none and takes the rest. A name cannot contain a comma, but may contain a colon,
// since the first one splits the item.
std::vector<VkPhysicalDevice_T> devicesFromEnvironment()
{
    std::vector<VkPhysicalDevice_T> devices;
    const std::string spec = env("ORVANE_FAKE_VULKAN_DEVICES");
    std::size_t start = 0;
    while (start < spec.size()) {
        std::size_t end = spec.find(',', start);
        if (end == std::string::npos)
            end = spec.size();
        const std::string item = spec.substr(start, end - start);
        const std::size_t colon = item.find(':');
        // Without a colon the whole item is the type and the name is empty. An empty item between
        // two commas still adds a device of type other.
        devices.push_back({typeNamed(item.substr(0, colon)), colon == std::string::npos ? "" : item.substr(colon + 1)});
        start = end + 1;
    }
    return devices;
}

} // namespace

extern "C" {

VKAPI_ATTR VkResult VKAPI_CALL vkCreateInstance(const VkInstanceCreateInfo *info, const VkAllocationCallbacks *,
                                                VkInstance *instance)
{
    // Checked before anything is logged or allocated, so a failed creation leaves no line in the
    // log.
    if (std::strcmp(env("ORVANE_FAKE_VULKAN_RESULT"), "incompatible") == 0)
        return VK_ERROR_INCOMPATIBLE_DRIVER;
    // The application info is optional in Vulkan; without it the log shows "-" and 0.0.0.
    const VkApplicationInfo *app = info->pApplicationInfo;
    const uint32_t api = app ? app->apiVersion : 0;
    // An application "demo" asking for 1.1.0 without layers or extensions logs "create demo 1.1.0
    // layers 0 extensions 0".
    log("create " + std::string(app && app->pApplicationName ? app->pApplicationName : "-") + " "
        + std::to_string(VK_API_VERSION_MAJOR(api)) + "." + std::to_string(VK_API_VERSION_MINOR(api)) + "."
        + std::to_string(VK_API_VERSION_PATCH(api)) + " layers " + std::to_string(info->enabledLayerCount)
        + " extensions " + std::to_string(info->enabledExtensionCount));
    *instance = new VkInstance_T{devicesFromEnvironment()};
    return VK_SUCCESS;
}

VKAPI_ATTR void VKAPI_CALL vkDestroyInstance(VkInstance instance, const VkAllocationCallbacks *)
{
    log("destroy");
    delete instance;
}

VKAPI_ATTR VkResult VKAPI_CALL vkEnumeratePhysicalDevices(VkInstance instance, uint32_t *count,
                                                          VkPhysicalDevice *devices)
{
    const auto available = static_cast<uint32_t>(instance->devices.size());
    // Callers ask twice: first without an array to learn the count, then with one of that size.
    if (!devices) {
        *count = available;
        return VK_SUCCESS;
    }
    // With three devices and room for two, two handles are written, the count is set to 2 and the
    // result is VK_INCOMPLETE.
    const uint32_t written = *count < available ? *count : available;
    for (uint32_t i = 0; i < written; ++i)
        devices[i] = &instance->devices[i];
    *count = written;
    return written < available ? VK_INCOMPLETE : VK_SUCCESS;
}

VKAPI_ATTR void VKAPI_CALL vkGetPhysicalDeviceProperties(VkPhysicalDevice device,
                                                         VkPhysicalDeviceProperties *properties)
{
    properties->deviceType = device->type;
    // Cuts a long name to the fixed array and still ends it with a zero. Apart from the type and
    // name, the caller's struct is left as it was.
    std::snprintf(properties->deviceName, sizeof properties->deviceName, "%s", device->name.c_str());
}

VKAPI_ATTR PFN_vkVoidFunction VKAPI_CALL vkGetInstanceProcAddr(VkInstance instance, const char *name)
{
    const std::string wanted = name;
    if (wanted == "vkCreateInstance")
        return reinterpret_cast<PFN_vkVoidFunction>(&vkCreateInstance);
    // Without an instance just vkCreateInstance resolves; the names below need one.
    if (!instance)
        return nullptr;
    if (wanted == "vkEnumeratePhysicalDevices")
        return reinterpret_cast<PFN_vkVoidFunction>(&vkEnumeratePhysicalDevices);
    if (wanted == "vkGetPhysicalDeviceProperties")
        return reinterpret_cast<PFN_vkVoidFunction>(&vkGetPhysicalDeviceProperties);
    if (wanted == "vkDestroyInstance")
        return reinterpret_cast<PFN_vkVoidFunction>(&vkDestroyInstance);
    return nullptr;
}

} // extern "C"
