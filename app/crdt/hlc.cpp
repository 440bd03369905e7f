#include "crdt/hlc.h"

#include "crdt/crdt_exceptions.h"
#include "crdt/iso_time.h"
#include "platform/time/clock.h"

using namespace Qt::Literals::StringLiterals;

namespace orvane {

namespace {

qint64 subMillisecond(qint64 micros)
{
    const qint64 rest = micros % 1000;
    return rest < 0 ? rest + 1000 : rest;
}

[[noreturn]] void failParse(const QString &text, const QString &why)
{
    // Clock texts come from peers too; keep the message short whatever they send.
    const QString shown = text.size() > 120 ? text.left(120) + u'…' : text;
    throw HlcFormatException(u"Invalid clock value \"%1\": %2"_s.arg(shown, why));
}

} // namespace

QString formatClockDuration(qint64 micros)
{
    const bool negative = micros < 0;
    // Negate in unsigned arithmetic: the minimum value has no positive counterpart.
    const quint64 magnitude = negative ? 0 - quint64(micros) : quint64(micros);
    const quint64 seconds = magnitude / 1'000'000;
    return (negative ? u"-"_s : QString()) + QString::number(seconds / 3600) + u':'
        + QString::number(seconds / 60 % 60).rightJustified(2, u'0') + u':'
        + QString::number(seconds % 60).rightJustified(2, u'0') + u'.'
        + QString::number(magnitude % 1'000'000).rightJustified(6, u'0');
}

Hlc::Hlc(qint64 micros, qint64 counter, QString nodeId)
    : m_micros(micros)
    , m_counter(counter)
    , m_nodeId(std::move(nodeId))
{
}

Hlc Hlc::zero(const QString &nodeId)
{
    return Hlc(0, 0, nodeId);
}

Hlc Hlc::parse(const QString &text)
{
    const auto colon = text.lastIndexOf(u':');
    if (colon < 0)
        failParse(text, u"no time"_s);
    const auto timeEnd = text.indexOf(u'-', colon + 1);
    if (timeEnd < 0)
        failParse(text, u"no counter"_s);
    const auto counterEnd = text.indexOf(u'-', timeEnd + 1);
    if (counterEnd < 0)
        failParse(text, u"no node id"_s);

    const auto micros = parseIsoMicros(text.left(timeEnd));
    if (!micros)
        failParse(text, u"unreadable time"_s);

    const auto counterText = text.mid(timeEnd + 1, counterEnd - timeEnd - 1);
    bool ok = !counterText.isEmpty() && counterText.size() <= 8;
    for (const QChar c : counterText)
        ok = ok
            && ((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'));
    const qint64 counter = ok ? counterText.toLongLong(&ok, 16) : 0;
    if (!ok || counter > kMaxCounter)
        failParse(text, u"unreadable counter"_s);

    return Hlc(*micros, counter, text.mid(counterEnd + 1));
}

QString Hlc::toString() const
{
    return formatIsoUtcMicros(m_micros) + u'-'
        + QString::number(m_counter, 16).toUpper().rightJustified(4, u'0') + u'-' + m_nodeId;
}

int Hlc::compareTo(const Hlc &other) const
{
    if (m_micros != other.m_micros)
        return m_micros < other.m_micros ? -1 : 1;
    if (m_counter != other.m_counter)
        return m_counter < other.m_counter ? -1 : 1;
    const int byNode = QString::compare(m_nodeId, other.m_nodeId, Qt::CaseSensitive);
    return byNode < 0 ? -1 : (byNode > 0 ? 1 : 0);
}

Hlc Hlc::increment() const
{
    const qint64 now = Clock::current().nowMicros();
    qint64 time = now > m_micros ? now : m_micros;
    // A time on a whole millisecond would be written with three fraction digits and sort after
    // the six-digit times of the same millisecond; the next microsecond keeps text order equal
    // to time order.
    if (subMillisecond(time) == 0)
        ++time;
    qint64 counter = time == m_micros ? m_counter + 1 : 0;
    // The counter is spent while the clock runs ahead of the wall (a peer's value merged at
    // FFFF, say): the next microsecond is as good a next value, so local writes go on instead of
    // failing until the wall clock catches up. The drift limit still bounds how far this goes.
    if (counter > kMaxCounter) {
        ++time;
        if (subMillisecond(time) == 0)
            ++time;
        counter = 0;
    }

    if (time - now > kMaxDriftMicros)
        throw ClockDriftException(time - now, kMaxDriftMicros);
    return Hlc(time, counter, m_nodeId);
}

Hlc Hlc::merge(const Hlc &remote) const
{
    if (remote.m_micros < m_micros)
        return *this;
    if (remote.m_micros == m_micros && remote.m_counter <= m_counter)
        return *this;
    if (remote.m_nodeId == m_nodeId)
        throw DuplicateNodeException(m_nodeId);
    const qint64 now = Clock::current().nowMicros();
    if (remote.m_micros - now > kMaxDriftMicros)
        throw ClockDriftException(remote.m_micros - now, kMaxDriftMicros);
    return remote.apply(m_nodeId);
}

Hlc Hlc::apply(const QString &nodeId) const
{
    return Hlc(m_micros, m_counter, nodeId);
}

ClockDriftException::ClockDriftException(qint64 driftMicros, qint64 limitMicros)
    : CrdtException(u"Clock drift of "_s + formatClockDuration(driftMicros)
                    + u" ms exceeds maximum ("_s + formatClockDuration(limitMicros)
                    + u')')
    , m_driftMicros(driftMicros)
{
}

OverflowException::OverflowException(qint64 counter)
    : CrdtException(u"Timestamp counter overflow: "_s + QString::number(counter))
    , m_counter(counter)
{
}

DuplicateNodeException::DuplicateNodeException(QString nodeId)
    : CrdtException(u"Duplicate node: "_s + nodeId)
    , m_nodeId(std::move(nodeId))
{
}

} // namespace orvane
