#pragma once

// The recorder's audio inputs: their kinds, the microphone preference each kind stands for, and
// the list the settings page's microphone picker shows.

#include "core/app/capture_settings.h"
#include "platform/state/provider_container.h"

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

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

/// How a capture chose its input.
struct MicResolution {
    /// The input in use, or none for the system's default input.
    std::optional<InputDevice> device;
    /// True when the chosen input went away and the capture fell back to another one.
    bool fellBack = false;

    bool operator==(const MicResolution &) const = default;
};

/// The microphone preference an input of `type` stands for, or none for an unknown kind.
std::optional<MicPreference> micPreferenceFor(InputDeviceType type);

/// The kind of a system input, read from the sound server's name for it (PulseAudio and
/// PipeWire name their sources after the bus the device sits on).
InputDeviceType inputDeviceTypeFor(const QByteArray &deviceId);

/// Lists the audio inputs as a freshly made recorder sees them; throws when listing fails.
using InputDeviceLister = std::function<QList<InputDevice>()>;

/// The system's audio inputs, in the order the sound server gives them.
QList<InputDevice> listSystemInputDevices();

namespace detail {
QCoro::Task<QList<InputDevice>> loadInputDevices(Ref &ref);
}

/// How the inputs are listed; tests override it (there is no microphone on a build machine).
inline const auto inputDeviceListerProvider = Provider<InputDeviceLister>(
    QStringLiteral("inputDeviceLister"), [](Ref &) { return InputDeviceLister(&listSystemInputDevices); });

/// The audio inputs for the microphone picker; empty when listing fails. Listed anew whenever a
/// screen starts watching it.
inline const auto inputDevicesProvider = FutureProvider<QList<InputDevice>>(
    QStringLiteral("inputDevices"), &detail::loadInputDevices, Disposal::AutoDispose);

} // namespace orvane
