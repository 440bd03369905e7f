#pragma once

// Statements the replicated store refuses before anything runs.

#include "platform/errors/message_exception.h"

#include <QString>

namespace orvane {

/// Base of the refusals: a QString message, UTF-8 in what().
class MerrowException : public MessageException
{
public:
    using MessageException::MessageException;
};

/// A statement the store does not run through `execute`: BEGIN or COMMIT (transactions go
/// through `transaction()`), or a text of several statements.
class UnsupportedStatementException : public MerrowException
{
public:
    using MerrowException::MerrowException;
};

/// A statement form the rewriting cannot stamp (INSERT … DEFAULT VALUES).
class UnimplementedFeatureException : public MerrowException
{
public:
    using MerrowException::MerrowException;
};

} // namespace orvane
