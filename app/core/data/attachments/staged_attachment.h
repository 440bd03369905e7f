#pragma once

#include <QString>

namespace orvane {

/// An attachment file that was written but no stored note owns yet: the note that is created or
/// updated with it takes it over.
struct StagedAttachment {
    /// Size of the file in bytes.
    qint64 bytes = 0;
    /// File extension without the dot ("jpg", "png").
    QString ext;
    /// Attachment id: 32 lower-case hexadecimal digits.
    QString id;

    bool operator==(const StagedAttachment &) const = default;
};

} // namespace orvane
