#pragma once

// The attachment reference that note text carries ("attachments/" + 32 hex digits + ".jpg" or
// ".png") and the helpers that find references and image tokens in text.

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace orvane {

/// An attachment named by id and extension.
struct AttachmentKey {
    QString id;
    QString ext;
    bool operator==(const AttachmentKey &) const = default;
};

/// Finds references anywhere in a text; group 1 is the id, group 2 the extension.
extern const QString kAttachmentRefPattern;
/// An image token: "!", the alternative text in brackets (group 1), the target in parentheses (group 2).
extern const QString kImageTokenPattern;

/// "attachments/" + id + "." + ext.
QString attachmentRef(const QString &id, const QString &ext);
/// The ids of every reference in `text`, each once, in order of first appearance.
QStringList referencedAttachmentIds(const QString &text);
/// One record per distinct id in order of first appearance; a repeated id keeps its first extension.
QList<AttachmentKey> referencedAttachments(const QString &text);
/// The id and extension when the whole text is one reference.
std::optional<AttachmentKey> parseAttachmentRef(const QString &text);
/// `text` with every image token replaced by its alternative text.
QString stripImageTokens(const QString &text);

} // namespace orvane
