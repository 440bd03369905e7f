#pragma once

// Reading the standard codec's values out of a host answer. A null or missing value reads as
// absent; a value of another kind throws ChannelValueException, so that the caller can drop the
// whole answer.

#include "platform/errors/message_exception.h"

#include <QString>
#include <QVariant>

#include <optional>

namespace orvane {

/// A host answer held a value of the wrong kind.
class ChannelValueException : public MessageException
{
public:
    using MessageException::MessageException;
};

/// Whether `value` is one of the codec's numbers (an integer or a double, not a bool).
bool isChannelNumber(const QVariant &value);
/// A number as a whole number: doubles are cut towards zero and clamped to 64 bits.
std::optional<qint64> channelInteger(const QVariant &value, const QString &key);
/// A number as a double.
std::optional<double> channelDouble(const QVariant &value, const QString &key);
/// A text.
std::optional<QString> channelText(const QVariant &value, const QString &key);

} // namespace orvane
