#pragma once

#include "platform/errors/message_exception.h"

#include <QString>

namespace orvane {

/// The language-model runtime failed: installing, opening a model or a conversation, adding a
/// query or generating a reply.
class LlmRuntimeException : public MessageException
{
public:
    using MessageException::MessageException;
};

} // namespace orvane
