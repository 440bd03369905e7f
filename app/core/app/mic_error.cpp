/*
 * Recognises microphone start failures by looking for known fragments in the error's text. The
 * fragments for a missing microphone are tried before those for one that could not be opened, so a
 * text holding both reads as missing. A text with neither gives no result.
 */
#include "core/app/mic_error.h"

#include "platform/channels/platform_exception.h"

#include <array>

namespace orvane {

namespace {

QString errorText(const std::exception &error)
{
    // For a platform error what() is not consulted. The line break keeps a fragment from matching
    // across the end of the message and the start of the details.
    if (const auto *platform = dynamic_cast<const PlatformException *>(&error))
        return platform->message() + u'\n' + platform->details().toString();
    return QString::fromUtf8(error.what());
}

bool containsAny(const QString &text, const auto &needles)
{
    // One fragment anywhere in the text is enough, but its letter case must agree.
    for (const auto *needle : needles) {
        if (text.contains(QString::fromUtf8(needle), Qt::CaseSensitive))
            return true;
    }
    return false;
}

} // namespace

std::optional<MicStartFailure> classifyMicStartFailure(const std::exception &error)
{
    static constexpr std::array noMicrophone{"Format conversion is not possible.", "Input device not found"};
    static constexpr std::array unavailable{"PCM reader failed to initialize", "Unable to instantiate PCM reader",
                                            "setActive:", "setPreferredInput:"};
    const QString text = errorText(error);
    if (containsAny(text, noMicrophone)) {
        return MicStartFailure{
            QStringLiteral("No microphone found"),
            QStringLiteral("Orvane couldn\u2019t find a microphone to record from. Connect one and try again."),
        };
    }
    if (containsAny(text, unavailable)) {
        return MicStartFailure{
            QStringLiteral("Microphone unavailable"),
            QStringLiteral("Orvane couldn\u2019t open your microphone. Another app may be using it \u2014 close it, "
                           "then try again."),
        };
    }
    return std::nullopt;
}

} // namespace orvane
