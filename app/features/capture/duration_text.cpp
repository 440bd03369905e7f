/*
 * Cuts a duration to whole seconds and splits them into padded fields: 3849900 ms gives 3849 s,
 * hence h 1, m 64 % 60 = 4 and s 9, written 1:04:09.
 */
#include "features/capture/duration_text.h"

#include <algorithm>

namespace orvane {

QString formatDuration(std::chrono::milliseconds duration)
{
    const qint64 total = std::max<qint64>(0, std::chrono::duration_cast<std::chrono::seconds>(duration).count());
    const qint64 h = total / 3600;
    const qint64 m = total / 60 % 60;
    const qint64 s = total % 60;
    auto two = [](qint64 v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); };
    if (h == 0)
        return two(m) + u':' + two(s);
    return QString::number(h) + u':' + two(m) + u':' + two(s);
}

} // namespace orvane
