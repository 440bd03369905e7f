#pragma once

// Hybrid logical clock value: a UTC instant in microseconds, a counter that orders events within
// one instant, and the node id of the replica that made the event. The text form is a wire
// format (stored in the hlc and modified columns, compared as text in SQL, sent to peers), so it
// is produced byte for byte and never changed.

#include <QHashFunctions>
#include <QMetaType>
#include <QString>

#include <cstddef>
#include <functional>

namespace orvane {

class Hlc
{
public:
    /// Highest valid counter.
    static constexpr qint64 kMaxCounter = 0xFFFF;
    /// How far a clock value may run ahead of the wall clock, in microseconds.
    static constexpr qint64 kMaxDriftMicros = 60'000'000;

    /// The zero value with an empty node id (needed by QVariant; use zero() in code).
    Hlc() = default;
    /// A value at `micros` since the Unix epoch (UTC), with `counter` and `nodeId`.
    Hlc(qint64 micros, qint64 counter, QString nodeId);

    /// 1970-01-01T00:00:00.000Z, counter 0, under `nodeId`.
    static Hlc zero(const QString &nodeId);
    /// The inverse of toString(); throws HlcFormatException on a malformed text.
    static Hlc parse(const QString &text);

    /// Microseconds since the Unix epoch, UTC.
    qint64 micros() const { return m_micros; }
    /// The counter that orders events sharing one instant.
    qint64 counter() const { return m_counter; }
    /// The id of the replica that made the event.
    QString nodeId() const { return m_nodeId; }

    /// The text form: ISO-8601 UTC time with 3 or 6 fraction digits, "-", four upper-case hex
    /// digits of counter, "-", node id.
    QString toString() const;
    /// Same as toString(): the form a clock value takes in JSON.
    QString toJson() const { return toString(); }

    /// Negative, zero or positive: time first, then counter, then node id code unit by code unit.
    int compareTo(const Hlc &other) const;
    bool operator==(const Hlc &other) const { return compareTo(other) == 0; }
    bool operator>(const Hlc &other) const { return compareTo(other) > 0; }

    /// The next value for a local event, read against Clock::current(). When the counter would
    /// pass FFFF, the time moves on by one microsecond and the counter starts again at 0. Throws
    /// ClockDriftException when the value would run more than the drift limit ahead of the wall
    /// clock. A minted time never has a zero sub-millisecond part, so that its text has six
    /// fraction digits and sorts in time order with its neighbours.
    Hlc increment() const;
    /// The local clock after seeing `remote`: unchanged when `remote` is not newer, else the
    /// remote time and counter under this node id. Throws DuplicateNodeException or
    /// ClockDriftException.
    Hlc merge(const Hlc &remote) const;
    /// The same time and counter under `nodeId`.
    Hlc apply(const QString &nodeId) const;

private:
    qint64 m_micros = 0;
    qint64 m_counter = 0;
    QString m_nodeId;
};

/// Hlc::parse under the name the text-side callers use.
inline Hlc toHlc(const QString &text)
{
    return Hlc::parse(text);
}

/// The hash of the text form, so that equal values hash alike.
inline size_t qHash(const Hlc &hlc, size_t seed = 0) noexcept
{
    return qHash(hlc.toString(), seed);
}

/// "H:MM:SS.ffffff", hours unpadded: the duration form used in the drift error text.
QString formatClockDuration(qint64 micros);

} // namespace orvane

Q_DECLARE_METATYPE(orvane::Hlc)

template<>
struct std::hash<orvane::Hlc> {
    size_t operator()(const orvane::Hlc &hlc) const noexcept { return orvane::qHash(hlc); }
};
