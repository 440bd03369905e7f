/*
 * Maps the kinds of audio input to microphone preferences and lists the inputs for the picker,
 * using whichever lister the provider supplies. An empty lister or one that throws gives an empty
 * list.
 */
#include "core/app/mic_input.h"

namespace orvane {

std::optional<MicPreference> micPreferenceFor(InputDeviceType type)
{
    switch (type) {
    case InputDeviceType::builtIn:
        return MicPreference::phone;
    case InputDeviceType::bluetoothSco:
    case InputDeviceType::bluetoothLe:
        return MicPreference::bluetooth;
    case InputDeviceType::wiredHeadset:
    case InputDeviceType::lineIn:
        return MicPreference::wired;
    case InputDeviceType::usb:
        return MicPreference::usb;
    case InputDeviceType::unknown:
        break;
    }
    return std::nullopt;
}

namespace detail {

QCoro::Task<QList<InputDevice>> loadInputDevices(Ref &ref)
{
    // This stands outside the try, so only a failure of the listing itself becomes an empty list.
    const InputDeviceLister lister = ref.watch(inputDeviceListerProvider);
    try {
        co_return lister ? lister() : QList<InputDevice>();
    } catch (...) {
        co_return QList<InputDevice>();
    }
}

} // namespace detail

} // namespace orvane
