#pragma once

// The text the user keeps of the recovery key: unpadded base64url cut into dot-joined groups of
// four, so it can be read out, typed back in any grouping, and pasted with line breaks.

#include <QByteArray>
#include <QString>

namespace orvane {

/// base64url of `key` without "=", in groups of four characters joined by "." (32 bytes give
/// 11 groups, 53 characters).
QString encodeRecoveryKey(const QByteArray &key);

/// The bytes of a recovery key text: white space and "." are ignored, the padding is restored.
/// The length is not checked. Throws RecoveryKeyFormatException for a character outside
/// base64url or a length one over a multiple of four.
QByteArray decodeRecoveryKey(const QString &text);

} // namespace orvane
