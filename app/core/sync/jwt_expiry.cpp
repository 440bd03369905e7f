/*
 * Decodes only the middle part of the token and converts one number from it. Each stage that fails
 * gives none and does not throw, so a caller needs no handler for a malformed token.
 */
#include "core/sync/jwt_expiry.h"

#include "platform/text/json.h"

#include <QByteArray>
#include <QStringList>

#include <cmath>
#include <limits>

namespace orvane {

std::optional<qint64> jwtExpiry(const QString &token)
{
    const QStringList parts = token.split(u'.');
    if (parts.size() != 3)
        return std::nullopt;
    QByteArray payload = parts[1].toLatin1();
    // Four characters carry three bytes, so a remainder of 1 cannot occur. Remainders 2 and 3 are
    // padded below: 10 characters become 12.
    if (payload.size() % 4 == 1)
        return std::nullopt;
    while (payload.size() % 4 != 0)
        payload.append('=');
    const auto decoded = QByteArray::fromBase64Encoding(
        payload, QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    // The JSON parser refuses malformed UTF-8, so this also checks the encoding.
    const QByteArray bytes = *decoded;
    const Json claims = Json::parse(bytes.cbegin(), bytes.cend(), nullptr, false);
    if (claims.is_discarded() || !claims.is_object())
        return std::nullopt;
    const auto exp = claims.find("exp");
    if (exp == claims.end() || !exp->is_number())
        return std::nullopt;
    if (exp->is_number_integer()) {
        // A larger unsigned value would wrap to a negative time in the conversion.
        if (exp->is_number_unsigned() && exp->get<quint64>() > quint64(std::numeric_limits<qint64>::max()))
            return std::nullopt;
        return exp->get<qint64>();
    }
    const double seconds = std::trunc(exp->get<double>());
    // The bound lies just below 2^63, which keeps the cast defined; 1700000000.9 gives 1700000000.
    if (!std::isfinite(seconds) || std::abs(seconds) > 9.2e18)
        return std::nullopt;
    return qint64(seconds);
}

} // namespace orvane
