/*
 * Checks how microphones are recognised, listed and reported when they fail to start. Tables pin
 * the pure mappings: device kind to preference, sound server name to device kind, and exception
 * text to the message the user sees. The device list is tested through a provider container whose
 * lister is replaced by a counting lambda, which shows when the list is fetched again and what a
 * failing lister gives.
 */
#include "core/app/mic_error.h"
#include "core/app/mic_input.h"

#include "platform/channels/platform_exception.h"
#include "support/sync_wait.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace orvane;
using orvane::test::syncWait;

TEST(MicInput, EachDeviceKindMapsToItsPreference)
{
    // Kinds may share a preference: both Bluetooth kinds give bluetooth, and a line input counts
    // as wired. An unknown device gives no preference at all, not a default one.
    const std::pair<InputDeviceType, std::optional<MicPreference>> cases[] = {
        {InputDeviceType::builtIn, MicPreference::phone},
        {InputDeviceType::bluetoothSco, MicPreference::bluetooth},
        {InputDeviceType::bluetoothLe, MicPreference::bluetooth},
        {InputDeviceType::wiredHeadset, MicPreference::wired},
        {InputDeviceType::lineIn, MicPreference::wired},
        {InputDeviceType::usb, MicPreference::usb},
        {InputDeviceType::unknown, std::nullopt},
    };
    for (const auto &[type, preference] : cases) {
        SCOPED_TRACE(int(type));
        EXPECT_EQ(micPreferenceFor(type), preference);
    }
}

TEST(MicInput, SoundServerNamesTellTheDeviceKind)
{
    // The kind is read from the name alone. The usb part sets a USB microphone apart from the
    // other alsa_input sources, and both bluez prefixes give bluetoothSco. The monitor row belongs
    // to an output, so it stays unknown although its PCI part is the same as in the built-in row.
    const std::pair<QByteArray, InputDeviceType> cases[] = {
        {"alsa_input.pci-0000_00_1f.3.analog-stereo", InputDeviceType::builtIn},
        {"alsa_input.platform-sound.HiFi__hw_sofsoundwire__source", InputDeviceType::builtIn},
        {"alsa_input.usb-Blue_Microphones_Yeti_Stereo_Microphone-00.analog-stereo", InputDeviceType::usb},
        {"bluez_source.00_1B_66_AA_BB_CC.handsfree_head_unit", InputDeviceType::bluetoothSco},
        {"bluez_input.00:1B:66:AA:BB:CC.0", InputDeviceType::bluetoothSco},
        {"alsa_output.pci-0000_00_1f.3.analog-stereo.monitor", InputDeviceType::unknown},
        {"", InputDeviceType::unknown},
    };
    for (const auto &[id, type] : cases) {
        SCOPED_TRACE(id.toStdString());
        EXPECT_EQ(inputDeviceTypeFor(id), type);
    }
}

TEST(MicInput, InputDevicesAreListedAnewForEachWatcherAndEmptyOnFailure)
{
    const QList<InputDevice> devices{
        {QStringLiteral("alsa_input.usb-Yeti"), QStringLiteral("Yeti"), InputDeviceType::usb},
        {QStringLiteral("alsa_input.pci-0000"), QStringLiteral("Built-in Audio"), InputDeviceType::builtIn},
    };
    int listings = 0;
    bool failing = false;
    // The lister holds listings and failing by reference, so the test can count its calls and make
    // it fail later without building a new container.
    ProviderContainer container({inputDeviceListerProvider.overrideWithValue([&]() -> QList<InputDevice> {
        ++listings;
        if (failing)
            throw std::runtime_error("no sound server");
        return devices;
    })});

    EXPECT_EQ(syncWait(container.readFuture(inputDevicesProvider)), devices);
    // Gives the event loop a turn in which the unwatched list can be let go. The next read then
    // calls the lister again, which brings the count to 2.
    QCoreApplication::processEvents();
    EXPECT_EQ(syncWait(container.readFuture(inputDevicesProvider)), devices);
    EXPECT_EQ(listings, 2) << "nothing watched the list in between, so it is listed again";

    // The lister worked twice before this, so an empty result also shows that the earlier list is
    // not served again. The exception does not reach the reader.
    failing = true;
    QCoreApplication::processEvents();
    EXPECT_EQ(syncWait(container.readFuture(inputDevicesProvider)), QList<InputDevice>());
}

TEST(MicInput, StartFailuresAreClassifiedByTheirText)
{
    const MicStartFailure noMic{
        QStringLiteral("No microphone found"),
        QStringLiteral("Orvane couldn\u2019t find a microphone to record from. Connect one and try again."),
    };
    const MicStartFailure busy{
        QStringLiteral("Microphone unavailable"),
        QStringLiteral(
            "Orvane couldn\u2019t open your microphone. Another app may be using it \u2014 close it, then try again."),
    };
    struct Case {
        const char *what;
        std::function<void()> raise;
        std::optional<MicStartFailure> expected;
    };
    // The text for a missing device takes precedence: the row that contains both the PCM reader
    // text and "Input device not found" gives noMic, not busy. Text that matches nothing gives no
    // value, so the caller can tell an unknown failure from the two known ones.
    const Case cases[] = {
        {"details, not the message, name the missing device",
         [] { throw PlatformException(QStringLiteral("record"), {}, QStringLiteral("Input device not found")); },
         noMic},
        {"a format the device cannot give",
         [] { throw std::runtime_error("start: Format conversion is not possible. (-50)"); }, noMic},
        {"a reader that cannot start",
         [] { throw PlatformException(QStringLiteral("record"), QStringLiteral("Unable to instantiate PCM reader")); },
         busy},
        {"a session that cannot activate", [] { throw std::runtime_error("setActive: failed"); }, busy},
        {"missing device wins over a busy one",
         [] { throw std::runtime_error("PCM reader failed to initialize: Input device not found"); }, noMic},
        {"matching is case-sensitive", [] { throw std::runtime_error("input device not found"); }, std::nullopt},
        {"anything else", [] { throw std::runtime_error("disk full"); }, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        try {
            c.raise();
        } catch (const std::exception &e) {
            // The exception is caught by reference, so a PlatformException still carries its
            // details here. Caught by value it would be sliced to std::exception, and the first
            // row could not match. A raise that did not throw would skip this check.
            EXPECT_EQ(classifyMicStartFailure(e), c.expected);
        }
    }
}
