#pragma once

// The import of a folder of Markdown and text files as a new notebook (the add sheet's "Folder"
// entry, importDirectoryAsNotebook in folder_import_hook.h). Every text file becomes a note,
// every sub-folder that leads to one becomes a folder of the notebook, and relative image links
// to pictures inside the chosen folder become attachments of the note. Progress and the outcome
// go to the folder import's controller, which the banners show.
//
// What the walk never does: follow a link, go deeper than 32 levels, or read an image before it
// is staged. Link targets that are absolute, carry a scheme or climb out of the chosen folder are
// left as they are.

#include "core/data/attachments/staged_attachment.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace orvane {

/// A text file the walk found.
struct ImportTextFile {
    /// From the chosen folder down to the file's folder; empty at the top.
    QStringList dirs;
    QString name;
    /// Decoded as UTF-8, malformed bytes as U+FFFD.
    QString content;
};

/// An image file the walk found; its bytes are read only when it is staged.
struct ImportImage {
    QStringList dirs;
    QString name;
    QString absolutePath;
};

/// What a walk found, in the file system's listing order, depth first.
struct FolderScan {
    QList<ImportTextFile> texts;
    QList<ImportImage> images;
};

/// One text file with its image links pointed at the attachments staged for it.
struct ResolvedImages {
    QString markdown;
    /// Images linked but not stageable (unreadable, not an image, too large, not stored).
    int skipped = 0;
    QList<StagedAttachment> staged;
};

/// Walks `directory` (depth 0) without following links; folders that cannot be listed and
/// files that cannot be read add nothing. Blocks: run it on a worker.
FolderScan _walkFolder(const QString &directory);

/// The image key a link target in a file under `dirs` points at ("img/a b.png"), or none for an
/// absolute target, one with a scheme or drive letter, or one that leaves the chosen folder.
std::optional<QString> _resolveKey(const QString &target, const QStringList &dirs);

/// "dirs/name", or the name alone at the top.
QString _imageKey(const QStringList &dirs, const QString &name);

/// The title of a file without a "# " line: the name without its last extension, unless that
/// dot is the first character ('a.b.md' gives 'a.b', '.md' stays '.md').
QString _fallbackTitle(const QString &fileName);

/// Stages the images `text` (a file under `dirs`) links to, each once, and points the links at
/// them; an image that cannot be staged is counted and its link left unchanged.
QCoro::Task<ResolvedImages> resolveImportedImages(QString text, QStringList dirs, QList<ImportImage> images);

/// Reads, prepares and stores one image as a new attachment; none on any failure.
QCoro::Task<std::optional<StagedAttachment>> _stageImportedImage(ImportImage image);

} // namespace orvane
