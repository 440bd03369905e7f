#pragma once

#include "platform/errors/message_exception.h"

#include <QString>

namespace orvane {

/// The speech recogniser answered a request without text; carries the engine's message.
class SpeechRecognitionException : public MessageException
{
public:
    using MessageException::MessageException;
};

} // namespace orvane
