#pragma once

#include "core/data/attachments/staged_attachment.h"
#include "core/data/notes/new_note.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <optional>

namespace orvane {

/// The optional parts of a Markdown import.
struct MarkdownImportOptions {
    /// Attachment files the imported text references, taken over by the new note.
    QList<StagedAttachment> attachments;
    /// The title when the text has no "# " line (the file name, say); ignored when blank.
    std::optional<QString> fallbackTitle;
    /// Manual-order position; none for the next free note position.
    std::optional<double> position;
};

/// The note an imported text becomes: a prose note of the parsed blocks, titled by the text's
/// first "# " line, else by the fallback title when one is given and not blank, else by the
/// parse's title.
NewNote markdownImportNote(const QString &notebookId, const std::optional<QString> &folderId, const QString &text,
                           const MarkdownImportOptions &options = {});

/// Stores `text` as a new note through `creator` and returns its id. Failures reach the caller.
/// `creator` must outlive the returned task.
QCoro::Task<QString> importMarkdown(NoteCreator &creator, QString notebookId, std::optional<QString> folderId,
                                    QString text, MarkdownImportOptions options = {});

} // namespace orvane
