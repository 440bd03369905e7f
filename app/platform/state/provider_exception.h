#pragma once

#include "platform/errors/message_exception.h"

#include <QString>

#include <utility>

namespace orvane {

/// A misuse of the state container. The subclasses say which one.
class ProviderException : public MessageException
{
public:
    using MessageException::MessageException;
};

/// A provider's handle, value or notifier was used after its build was replaced or the provider
/// (or its whole container) was disposed.
class ProviderDisposedException : public ProviderException
{
public:
    using ProviderException::ProviderException;
};

/// A provider asked for its own value while computing it, directly or through other providers.
class ProviderCycleException : public ProviderException
{
public:
    using ProviderException::ProviderException;
};

/// A value was asked for that does not exist (yet), or an override came after the first read.
class ProviderStateException : public ProviderException
{
public:
    using ProviderException::ProviderException;
};

} // namespace orvane
