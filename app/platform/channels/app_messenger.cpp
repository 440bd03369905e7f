/*
 * Holds one process-wide messenger pointer, unowned, which `set` replaces and `current` returns.
 */
#include "platform/channels/app_messenger.h"

namespace orvane {

namespace {
BinaryMessenger *g_messenger = nullptr;
}

BinaryMessenger *AppMessenger::current()
{
    return g_messenger;
}

void AppMessenger::set(BinaryMessenger *messenger)
{
    g_messenger = messenger;
}

} // namespace orvane
