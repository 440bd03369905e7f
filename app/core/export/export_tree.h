#pragma once

// The files of a Markdown export, worked out in memory before anything is written: one ".md"
// file per note in directories that mirror the folder tree, and beside each note an
// "attachments" directory with a copy of every image it refers to. The note text keeps its
// "attachments/<id>.<ext>" references, so they resolve to those copies wherever the tree lands.
//
//   const AttachmentSources found = co_await attachmentSourcesFor(notes);
//   const QList<ExportFile> files = buildNotebookExport(found.sources, folders, notes);
//   for (const ExportFile &file : files) file.text ? write(file.path, *file.text)
//                                                  : copy(*file.sourcePath, file.path);
//
// Names are sanitised (sanitizeExportName) and made unique among siblings without regard to
// case. A folder whose parent chain loops or leaves the list cuts its path there, so no data can
// make the walk hang; images that are not available stay referenced in the text and are not
// listed.

#include "core/data/notes/folder.h"
#include "core/data/notes/note.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>

namespace orvane {

/// One file of an export: exactly one of `text` and `sourcePath` is set.
struct ExportFile {
    /// Relative to the collection's root, segments joined with "/", never starting with "/".
    QString path;
    /// A note file's whole content, written as UTF-8.
    std::optional<QString> text;
    /// A stored attachment file, copied unchanged.
    std::optional<QString> sourcePath;

    bool operator==(const ExportFile &) const = default;
};

/// The files of one notebook (or one exported folder) and the name its top directory or archive
/// prefix is made from.
struct ExportCollection {
    QList<ExportFile> files;
    QString name;
};

/// Every file of one notebook. `sources` maps "attachments/<id>.<ext>" to the stored file;
/// `folders` are the notebook's live folders in position order; `notes` its visible notes in
/// list order (pinned first, newest first), whose earlier notes keep the plain names.
QList<ExportFile> buildNotebookExport(const QHash<QString, QString> &sources, const QList<Folder> &folders,
                                      const QList<Note> &notes);

/// `folderId` and the ids of every folder below it among `folders`.
QSet<QString> folderSubtree(const QList<Folder> &folders, const QString &folderId);

/// Every file of `folderId` and everything below it, with paths relative to that folder.
/// `folders` and `notes` are those of the whole notebook, as for buildNotebookExport.
QList<ExportFile> buildFolderExport(const QHash<QString, QString> &sources, const QList<Folder> &folders,
                                    const QList<Note> &notes, const QString &folderId);

} // namespace orvane
