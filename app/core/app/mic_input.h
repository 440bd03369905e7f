#pragma once

// The microphone preference each kind of audio input stands for, how a capture chose its input,
// and the list the settings page's microphone picker shows.

#include "core/app/capture_settings.h"
#include "platform/audio/input_device.h"
#include "platform/state/provider_container.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <optional>

namespace orvane {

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
