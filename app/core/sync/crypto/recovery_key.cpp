/*
 * Converts key bytes to dot-grouped base64url text and back. Decoding drops white space and dots
 * wherever they stand, so the grouping carries no meaning and need not match what encoding
 * produced.
 */
#include "core/sync/crypto/recovery_key.h"

#include "core/sync/crypto/crypto_exceptions.h"
#include "platform/text/trim.h"

#include <QStringList>

namespace orvane {

namespace {
constexpr qsizetype kGroupLength = 4;

bool isBase64UrlChar(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9')
        || u == u'-' || u == u'_';
}
} // namespace

QString encodeRecoveryKey(const QByteArray &key)
{
    const QString plain = QString::fromLatin1(
        key.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
    QStringList groups;
    // mid() clips at the end, so 43 characters give ten groups of four and a last one of three.
    for (qsizetype at = 0; at < plain.size(); at += kGroupLength)
        groups.append(plain.mid(at, kGroupLength));
    return groups.join(QLatin1Char('.'));
}

QByteArray decodeRecoveryKey(const QString &text)
{
    QByteArray compact;
    compact.reserve(text.size());
    for (const QChar c : text) {
        if (isWs(c) || c == QLatin1Char('.'))
            continue;
        if (!isBase64UrlChar(c)) {
            throw RecoveryKeyFormatException(
                QStringLiteral("The recovery key contains a character that does not belong in it"));
        }
        // The check above lets only ASCII through, so narrowing to char loses nothing.
        compact.append(char(c.unicode()));
    }
    // A lone last character carries 6 bits, less than a byte, so no key encodes to such a length:
    // 43 characters leave 3 and pass, 41 leave 1 and are refused.
    if (compact.size() % 4 == 1) {
        throw RecoveryKeyFormatException(
            QStringLiteral("The recovery key has one character too many or too few"));
    }
    while (compact.size() % 4 != 0)
        compact.append('=');
    auto decoded = QByteArray::fromBase64Encoding(
        compact, QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        throw RecoveryKeyFormatException(QStringLiteral("The recovery key is not valid base64url"));
    return *decoded;
}

} // namespace orvane
