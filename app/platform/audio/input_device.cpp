#include "platform/audio/input_device.h"

#include <QAudioDevice>
#include <QMediaDevices>

namespace orvane {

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

} // namespace orvane
