#pragma once

// Lists the graphics processors that Vulkan offers, for the speech recogniser's GPU choice. The
// loader is loaded at run time, so the host starts and works where Vulkan is missing.

#include <QString>
#include <QVariantList>

namespace orvane {

/// One map {"index", "name", "type"} per discrete or integrated device, in the loader's order;
/// "index" counts every device, listed or not. Loads `loader` (version 1: libvulkan.so.1), creates
/// a Vulkan 1.1 instance for "Orvane", destroys it and unloads the loader again. Empty when the
/// loader is missing or any step fails. Callable from any thread.
QVariantList ListVulkanGpus(const QString &loader = QStringLiteral("vulkan"));

} // namespace orvane
