#pragma once

// Where the images that notes reference are on this device, for the exports that copy them next
// to the Markdown: each reference "attachments/<id>.<ext>" mapped to its stored file. A file that
// is not here is asked of the attachment fetch hook (the account's backup) when one is installed;
// what neither has is counted as missing, and its reference stays in the text.
//
//   auto finding = attachmentSourcesFor({note});
//   const AttachmentSources found = co_await finding;
//   for (auto [ref, path] : found.sources.asKeyValueRange()) ...

#include "core/data/attachments/attachment_refs.h"
#include "core/data/notes/note.h"

#include <QCoroTask>
#include <QList>
#include <QMap>
#include <QString>

namespace orvane {

/// The attachments found for an export.
struct AttachmentSources {
    /// Distinct attachments that are neither on this device nor fetchable.
    int missing = 0;
    /// "attachments/<id>.<ext>" to the attachment file's path.
    QMap<QString, QString> sources;
};

/// The sources of every distinct attachment referenced by the notes' Markdown, in note order.
QCoro::Task<AttachmentSources> attachmentSourcesFor(QList<Note> notes);

/// The sources of `refs`, one after another, never in parallel; a repeated id keeps the first
/// extension met. A failing fetch hook counts as missing; a failing store check passes on.
QCoro::Task<AttachmentSources> attachmentSourcesForRefs(QList<AttachmentKey> refs);

} // namespace orvane
