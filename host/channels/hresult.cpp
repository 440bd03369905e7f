/*
 * Prints the code's unsigned value, so -1 reads "0xFFFFFFFF" and 5 reads "0x00000005".
 */
#include "channels/hresult.h"

namespace orvane {

QString FormatHResult(HResult result)
{
    const QString digits = QString::number(static_cast<std::uint32_t>(result), 16).toUpper();
    return QStringLiteral("0x") + digits.rightJustified(8, QLatin1Char('0'));
}

} // namespace orvane
