#pragma once

#include "platform/errors/message_exception.h"

#include <QString>

namespace orvane {

/// A media file could not be probed or converted; the message says why in plain words.
class MediaException : public MessageException
{
public:
    using MessageException::MessageException;
};

} // namespace orvane
