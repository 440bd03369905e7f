#pragma once

#include "platform/errors/message_exception.h"

#include <QString>

namespace orvane {

/// A payload map holds a value of the wrong JSON kind (a string where a number belongs, ...).
/// The stored-payload decoders catch it and read the payload as absent; building statistics from
/// the account service's map lets it reach the caller.
class PayloadTypeException : public MessageException
{
public:
    using MessageException::MessageException;
};

} // namespace orvane
