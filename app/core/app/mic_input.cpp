#include "core/app/mic_input.h"

#include <QAudioDevice>
#include <QMediaDevices>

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

InputDeviceType inputDeviceTypeFor(const QByteArray &deviceId)
{
    // "bluez_source.<address>.handsfree_head_unit" (PulseAudio), "bluez_input.<address>.0"
    // (PipeWire): a headset's microphone is its hands-free profile.
    if (deviceId.startsWith("bluez_"))
        return InputDeviceType::bluetoothSco;
    if (deviceId.startsWith("alsa_input.usb-"))
        return InputDeviceType::usb;
    if (deviceId.startsWith("alsa_input.pci-") || deviceId.startsWith("alsa_input.platform-"))
        return InputDeviceType::builtIn;
    return InputDeviceType::unknown;
}

QList<InputDevice> listSystemInputDevices()
{
    QList<InputDevice> devices;
    const QList<QAudioDevice> inputs = QMediaDevices::audioInputs();
    for (const QAudioDevice &input : inputs)
        devices.append(InputDevice{QString::fromUtf8(input.id()), input.description(), inputDeviceTypeFor(input.id())});
    return devices;
}

namespace detail {

QCoro::Task<QList<InputDevice>> loadInputDevices(Ref &ref)
{
    const InputDeviceLister lister = ref.watch(inputDeviceListerProvider);
    try {
        co_return lister ? lister() : QList<InputDevice>();
    } catch (...) {
        co_return QList<InputDevice>();
    }
}

} // namespace detail

} // namespace orvane
