#pragma once

#include "platform/errors/message_exception.h"

#include <QString>

namespace orvane {

/// A failure of the secure key store. The message names the entry and the cause, never the
/// secret itself.
class SecureStoreException : public MessageException
{
public:
    using MessageException::MessageException;
};

} // namespace orvane
