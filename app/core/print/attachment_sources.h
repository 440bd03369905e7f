#pragma once

// Which image attachments of some notes can be handed on (printed, exported, shared): those on
// this device, and those the account's backup can still deliver through the fetch hook. What is
// left is counted, so the caller can ask the user once whether to go on without it.
//
//   const AttachmentSources found = co_await attachmentSourcesForRefs(refs);
//   if (!co_await confirmMissingAttachments(container, view, found.missing, u"printout"_s, u"Print anyway"_s))
//       co_return;
//   for (auto it = found.sources.cbegin(); it != found.sources.cend(); ++it) copy(it.value(), it.key());

#include "core/data/attachments/attachment_refs.h"
#include "core/data/notes/note.h"
#include "platform/state/provider_container.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

namespace orvane {

/// The attachments that can be handed on, and how many cannot.
struct AttachmentSources {
    /// Distinct attachment ids that are neither on this device nor fetchable.
    int missing = 0;
    /// "attachments/" + id + "." + ext → the attachment file's absolute path.
    QHash<QString, QString> sources;
};

/// The sources of every distinct attachment referenced by the notes' Markdown, in note order.
QCoro::Task<AttachmentSources> attachmentSourcesFor(QList<Note> notes);

/// Resolves `refs` one after another; an id met again is skipped (its first extension wins). An
/// attachment absent from this device is asked of the installed fetch hook, whose failures count
/// as missing. A failing store or folder lookup propagates.
QCoro::Task<AttachmentSources> attachmentSourcesForRefs(QList<AttachmentKey> refs);

/// True when the caller may go on: at once for `missing` 0, else when the user confirms "Some
/// images are missing" ("2 images are not on this device and will be left out of the export.").
/// `action` is the word for what is made ("export", "printout"); `confirmLabel` the button.
QCoro::Task<bool> confirmMissingAttachments(ProviderContainer &container, int missing,
                                            QString action = QStringLiteral("export"),
                                            QString confirmLabel = QStringLiteral("Export anyway"));

} // namespace orvane
