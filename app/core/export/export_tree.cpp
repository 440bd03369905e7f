/*
 * Works out an export's file list in memory from folders, notes and attachment sources.
 * buildNotebookExport names the folders first, then walks the notes, joining folder path and
 * unique file name, and adds the images each note's Markdown refers to. buildFolderExport narrows
 * folders and notes to one subtree, runs the same build and strips the leading segment. Names are
 * given out in list order, so the order of the inputs decides which sibling keeps the plain name.
 * Only notes bring entries, so a folder with no notes below it does not appear.
 */
#include "core/export/export_tree.h"

#include "core/data/attachments/attachment_refs.h"
#include "core/export/export_name.h"

#include <QSet>
#include <QStringList>

#include <map>

namespace orvane {

namespace {

// The unique name of every folder, scoped by parent ("" for the top level), in position order so
// that the earlier folder keeps the plain name.
QHash<QString, QString> folderNames(const QList<Folder> &folders)
{
    std::map<QString, SiblingNames> scopes;
    QHash<QString, QString> names;
    for (const Folder &folder : folders) {
        // A parent id never equals the top-level key, which is not a valid id.
        const QString scope = folder.parentId ? QStringLiteral("/") + *folder.parentId : QString();
        names.insert(folder.id, scopes[scope].take(sanitizeExportName(folder.name, QStringLiteral("Folder"))));
    }
    return names;
}

QString folderPath(const QHash<QString, const Folder *> &index, const QHash<QString, QString> &names,
                   const std::optional<QString> &folderId)
{
    // Climbs from the given folder towards the top, prepending each name. A folder met a second
    // time ends the climb: with A under B and B under A, a note in A lands in "B/A".
    QStringList segments;
    QSet<QString> visited;
    std::optional<QString> id = folderId;
    while (id && index.contains(*id) && !visited.contains(*id)) {
        visited.insert(*id);
        segments.prepend(names.value(*id));
        id = index.value(*id)->parentId;
    }
    return segments.join(u'/');
}

QString under(const QString &directory, const QString &name)
{
    return directory.isEmpty() ? name : directory + u'/' + name;
}

} // namespace

QList<ExportFile> buildNotebookExport(const QHash<QString, QString> &sources, const QList<Folder> &folders,
                                      const QList<Note> &notes)
{
    QHash<QString, const Folder *> index;
    // The index points into the caller's list, which must stay unchanged while the index is in
    // use.
    for (const Folder &folder : folders)
        index.insert(folder.id, &folder);
    const QHash<QString, QString> names = folderNames(folders);

    QList<ExportFile> files;
    std::map<QString, SiblingNames> noteScopes;
    QSet<QString> copied;
    for (const Note &note : notes) {
        const QString directory = folderPath(index, names, note.folderId);
        // Scoped by directory path, not folder id: a note whose folder is not in the list lands at
        // the top level and must share names with the notes that have no folder.
        const QString name = noteScopes[directory].take(sanitizeExportName(note.title, QStringLiteral("Untitled note")));
        const QString markdown = note.markdown();
        files.append({.path = under(directory, name + QStringLiteral(".md")),
                      .text = QString(QStringLiteral("# ") + note.title + QStringLiteral("\n\n") + markdown)});
        for (const AttachmentKey &ref : referencedAttachments(markdown)) {
            const QString key = attachmentRef(ref.id, ref.ext);
            const auto source = sources.constFind(key);
            if (source == sources.cend())
                continue;
            const QString path = under(directory, key);
            // Two notes in one directory that refer to the same image share one copy; a note in
            // another directory gets its own.
            if (copied.contains(path))
                continue;
            copied.insert(path);
            files.append({.path = path, .sourcePath = *source});
        }
    }
    return files;
}

QSet<QString> folderSubtree(const QList<Folder> &folders, const QString &folderId)
{
    QSet<QString> subtree{folderId};
    // Passes repeat until one adds nothing, so a child listed before its parent is picked up in a
    // later pass. The set only grows, so looping parents cannot keep this going.
    for (bool grew = true; grew;) {
        grew = false;
        for (const Folder &folder : folders) {
            if (folder.parentId && subtree.contains(*folder.parentId) && !subtree.contains(folder.id)) {
                subtree.insert(folder.id);
                grew = true;
            }
        }
    }
    return subtree;
}

QList<ExportFile> buildFolderExport(const QHash<QString, QString> &sources, const QList<Folder> &folders,
                                    const QList<Note> &notes, const QString &folderId)
{
    const QSet<QString> subtree = folderSubtree(folders, folderId);
    QList<Folder> keptFolders;
    for (const Folder &folder : folders) {
        if (subtree.contains(folder.id))
            keptFolders.append(folder);
    }
    QList<Note> keptNotes;
    for (const Note &note : notes) {
        if (note.folderId && subtree.contains(*note.folderId))
            keptNotes.append(note);
    }

    QList<ExportFile> files = buildNotebookExport(sources, keptFolders, keptNotes);
    // Every path starts with the chosen folder's own segment; the export is its content.
    for (ExportFile &file : files) {
        // A parent outside the subtree was filtered out above, so folderPath stopped at the chosen
        // folder: "Work/Plans/a.md" becomes "Plans/a.md".
        const qsizetype slash = file.path.indexOf(u'/');
        if (slash >= 0)
            file.path = file.path.mid(slash + 1);
    }
    return files;
}

} // namespace orvane
