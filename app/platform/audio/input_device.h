#pragma once

// The audio inputs the sound server offers: what each is called and what kind of device it is.

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>

namespace orvane {

/// The kinds of audio input the recorder tells apart.
enum class InputDeviceType { builtIn, bluetoothSco, bluetoothLe, wiredHeadset, lineIn, usb, unknown };

/// One audio input as the recorder lists it.
struct InputDevice {
    /// The sound server's name of the input; what the `micDeviceId` setting stores.
    QString id;
    /// The name shown to the user.
    QString label;
    InputDeviceType type = InputDeviceType::unknown;

    bool operator==(const InputDevice &) const = default;
};

/// The kind of a system input, read from the sound server's name for it (PulseAudio and
/// PipeWire name their sources after the bus the device sits on).
InputDeviceType inputDeviceTypeFor(const QByteArray &deviceId);

/// Lists the audio inputs as a freshly made recorder sees them; throws when listing fails.
using InputDeviceLister = std::function<QList<InputDevice>()>;

/// The system's audio inputs, in the order the sound server gives them.
QList<InputDevice> listSystemInputDevices();

} // namespace orvane
