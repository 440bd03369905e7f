#pragma once

// The clock and changeset errors of the replicated store. Their texts travel into MergeError
// messages and the event log, so they are fixed.

#include "platform/errors/message_exception.h"

#include <QString>

namespace orvane {

/// Base of the replicated store's clock and changeset errors: a QString message, UTF-8 in what().
class CrdtException : public MessageException
{
public:
    using MessageException::MessageException;
};

/// A clock value would run more than the allowed drift ahead of the wall clock.
class ClockDriftException : public CrdtException
{
public:
    /// `driftMicros` is how far the value runs ahead; `limitMicros` the allowed maximum.
    ClockDriftException(qint64 driftMicros, qint64 limitMicros);
    /// How far ahead of the wall clock the value ran, in microseconds.
    qint64 driftMicros() const { return m_driftMicros; }

private:
    qint64 m_driftMicros;
};

/// The counter of a clock value passed 0xFFFF.
class OverflowException : public CrdtException
{
public:
    explicit OverflowException(qint64 counter);
    /// The counter that overflowed.
    qint64 counter() const { return m_counter; }

private:
    qint64 m_counter;
};

/// A remote clock value newer than the local clock carried this replica's own node id.
class DuplicateNodeException : public CrdtException
{
public:
    explicit DuplicateNodeException(QString nodeId);
    /// The offending node id.
    QString nodeId() const { return m_nodeId; }

private:
    QString m_nodeId;
};

/// A clock text that is not in the clock's text form.
class HlcFormatException : public CrdtException
{
public:
    using CrdtException::CrdtException;
};

/// A decoded changeset whose shape is wrong (a table that is not a list, a row that is not an
/// object, a clock that is not text or not a clock value).
class ChangesetFormatException : public CrdtException
{
public:
    using CrdtException::CrdtException;
};

} // namespace orvane
