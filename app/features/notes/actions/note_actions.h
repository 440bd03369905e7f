#pragma once

// The actions on one note that the note menu starts: duplicate it, copy it as Markdown, export
// it as a Markdown file (a ZIP archive with its images when it has any), delete its recording and
// export the recording. Each takes the note as the menu saw it and reads it again from the store
// where the content matters; copy and export fall back to the menu's copy when the note has gone
// meanwhile, the others stop. Confirmations are the caller's (the menu asks "Delete audio?").
//
//   runDetached(shareNoteMarkdown(container, note));
//
// Failures of the store, the clipboard, the files and the dialogs end an action with their
// exception and no success toast; deleting the recording never fails on a file.

#include "core/data/notes/note.h"
#include "platform/errors/message_exception.h"
#include "platform/state/provider_container.h"

#include <QCoroTask>
#include <QMap>
#include <QString>

namespace orvane {

/// A file of an export could not be written or copied.
class NoteExportException : public MessageException
{
public:
    using MessageException::MessageException;
};

/// Copies the note into its notebook and folder as "<title> (duplicate)", images copied under new
/// ids, and refreshes the note data; nothing when the note has gone.
QCoro::Task<void> duplicateNote(ProviderContainer &container, Note note);

/// Puts "# <title>", an empty line and the body on the clipboard; toast "Copied to clipboard".
QCoro::Task<void> copyNoteMarkdown(ProviderContainer &container, Note note);

/// Writes the note as "<name>.md", or as "<name>.zip" holding the Markdown and its images under
/// "attachments/", in a private temporary folder; asks where to save it and copies it there;
/// toast "Note exported". Nothing after a cancelled dialog.
QCoro::Task<void> shareNoteMarkdown(ProviderContainer &container, Note note);

/// Deletes the note's kept recording (only a file inside the app's audio folders), forgets it in
/// the store, and when the note has a backup asks the backup to delete the account's copy; only
/// when that succeeds the note forgets its backup id and the restored copies are deleted.
QCoro::Task<void> deleteNoteAudio(ProviderContainer &container, Note note);

/// Asks where to save the note's recording and copies it there; toast "Audio exported", or a
/// toast that says why there is nothing to export.
QCoro::Task<void> shareNoteAudio(ProviderContainer &container, Note note);

/// A file-name stem of `title`: only A–Z, a–z, digits, blanks, "_" and "-" kept, trimmed;
/// `fallback` when nothing is left.
QString _safeName(const QString &title, const QString &fallback);

/// The extension a recording is exported with: the file name's text from its last "." when that
/// is at most 6 characters, else ".m4a".
QString _audioExtension(const QString &path);

/// The export toast: `message` for 1.6 s.
void _exportToast(const QString &message);

/// Writes the ZIP archive `zipPath`: first `markdownName` with `text`, then every source file
/// under its reference. Throws NoteExportException.
void writeNoteArchive(const QString &zipPath, const QString &markdownName, const QString &text,
                      const QMap<QString, QString> &sources);

} // namespace orvane
