#pragma once

// Writing a prepared export to disk: a tree of files under a chosen folder, or one ZIP archive.
// Both block on the file system, so callers run them on a worker; neither touches app state.
//
// Each collection gets a top directory (or archive prefix) named after it, sanitised and unique
// among the collections without regard to case. Files in a folder that already exists are
// replaced; nothing there is deleted.

#include "core/export/export_tree.h"
#include "platform/errors/message_exception.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace orvane {

/// A write of an export that failed, with the reason.
class ExportWriteException : public MessageException
{
public:
    using MessageException::MessageException;
};

/// The top directory of each collection, in order.
QStringList exportCollectionDirectories(const QList<ExportCollection> &collections);

/// Writes every file below `root` and returns the number of notes written. Note files are
/// written whole through a temporary name; attachments are copied the same way. Throws
/// ExportWriteException; what was written before a failure stays.
int writeExportDirectory(const QString &root, const QList<ExportCollection> &collections);

/// Writes the ZIP archive `zipPath` (replacing it) and returns the number of entries. Note files
/// are entries of mode 0644; attachments keep their file's time and mode; there are no directory
/// entries. Throws ExportWriteException.
int writeExportArchive(const QString &zipPath, const QList<ExportCollection> &collections);

/// Copies `source` over `target` through "<target>.part" and a rename, so that a failed copy
/// never leaves a half file under the chosen name. Throws ExportWriteException.
void copyIntoPlace(const QString &source, const QString &target);

} // namespace orvane
