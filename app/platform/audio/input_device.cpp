/*
 * Turns the sound library's list of inputs into InputDevice values, in the same order, and sorts
 * each into a kind by the prefix of its id.
 */
#include "platform/audio/input_device.h"

#include "platform/audio/audio_library.h"
#include "platform/audio/recorder.h"

namespace orvane {

InputDeviceType inputDeviceTypeFor(const QByteArray &deviceId)
{
    // "bluez_source.<address>.handsfree_head_unit" (PulseAudio), "bluez_input.<address>.0"
    // (PipeWire): a headset's microphone is its hands-free profile.
    if (deviceId.startsWith("bluez_"))
        return InputDeviceType::bluetoothSco;
    // An id such as "alsa_input.usb-Mic-00.mono" is usb, and "alsa_input.pci-0000_00_1f.3" is
    // builtIn; the match is case-sensitive and ignores the rest.
    if (deviceId.startsWith("alsa_input.usb-"))
        return InputDeviceType::usb;
    if (deviceId.startsWith("alsa_input.pci-") || deviceId.startsWith("alsa_input.platform-"))
        return InputDeviceType::builtIn;
    return InputDeviceType::unknown;
}

QList<InputDevice> listSystemInputDevices()
{
    const OrvaneAudioInputs listInputs = audioInputsEntry();
    QList<AudioInputInfo> inputs;
    QString error;
    // The entry reports failure by its result, which becomes an exception here, so an empty list
    // means that there are no inputs.
    if (!listInputs(&inputs, &error))
        throw RecorderException(QStringLiteral("The audio inputs could not be listed (%1).").arg(error));
    QList<InputDevice> devices;
    for (const AudioInputInfo &input : inputs)
        devices.append(InputDevice{QString::fromUtf8(input.id), input.description, inputDeviceTypeFor(input.id)});
    return devices;
}

} // namespace orvane
