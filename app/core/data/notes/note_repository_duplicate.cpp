#include "core/data/attachments/attachment_fetcher.h"
#include "core/data/attachments/attachment_refs.h"
#include "core/data/notes/note_repository.h"

#include <QHash>
#include <QUuid>

using namespace Qt::StringLiterals;

namespace orvane {

namespace {

QString newUuid()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// Asks the application's fetch hook for an attachment that is not on this device; true when it
// delivered (and so wrote) the file.
QCoro::Task<bool> fetchThroughHook(QString id, QString ext)
{
    // A copy: the hook may be replaced while the fetch runs.
    const AttachmentFetcher hook = attachmentFetcher();
    if (!hook)
        co_return false;
    auto fetching = hook(id, ext);
    const std::optional<QByteArray> bytes = co_await fetching;
    co_return bytes.has_value();
}

// A separator that no block text contains. References are made of letters, digits, "/" and ".",
// so rewriting them can neither create nor break it.
QString separatorFor(const QList<NoteBlock> &blocks)
{
    for (;;) {
        const QString separator = u"\n\u0001%1\u0001\n"_s.arg(newUuid());
        bool clash = false;
        for (const NoteBlock &block : blocks)
            clash = clash || block.text.contains(separator);
        if (!clash)
            return separator;
    }
}

NewNote copyOf(const Note &source, QList<NoteBlock> blocks, QList<StagedAttachment> staged)
{
    NewNote copy;
    copy.blocks = std::move(blocks);
    copy.notebookId = source.notebookId;
    copy.folderId = source.folderId;
    copy.title = source.title;
    copy.style = source.style;
    copy.summary = source.summary;
    copy.rawTranscript = source.rawTranscript;
    copy.captureStats = source.captureStats;
    copy.attachments = std::move(staged);
    return copy;
}

} // namespace

QCoro::Task<NoteRepository::CopiedBody> NoteRepository::_copyBodyAttachments(QList<NoteBlock> blocks)
{
    QStringList texts;
    texts.reserve(blocks.size());
    for (const NoteBlock &block : blocks)
        texts.append(block.text);
    const QString separator = separatorFor(blocks);
    const QString body = texts.join(separator);
    if (referencedAttachments(body).isEmpty())
        co_return CopiedBody{blocks, {}};

    // The whole body in one pass, so an image referenced by several blocks is copied once.
    auto canonicalizing = canonicalizeAttachmentRefs(std::nullopt, body, fetchThroughHook);
    const CanonicalBody canonical = co_await canonicalizing;
    const QStringList rewritten = canonical.body.split(separator);
    // The rewrite only swaps references, so the pieces line up with the blocks again.
    Q_ASSERT(rewritten.size() == blocks.size());
    for (qsizetype i = 0; i < blocks.size() && i < rewritten.size(); ++i)
        blocks[i].text = rewritten.at(i);
    co_return CopiedBody{blocks, canonical.staged};
}

QCoro::Task<std::optional<QString>> NoteRepository::duplicateNote(QString noteId)
{
    auto reading = getNote(noteId);
    const std::optional<Note> source = co_await reading;
    if (!source)
        co_return std::nullopt;
    auto copyingBody = _copyBodyAttachments(source->blocks);
    CopiedBody body = co_await copyingBody;

    NewNote copy = copyOf(*source, std::move(body.blocks), std::move(body.staged));
    copy.title = source->title + u" (duplicate)"_s;
    auto creating = createNote(copy);
    const QString id = co_await creating;
    co_return id;
}

QCoro::Task<QString> NoteRepository::duplicateNotebook(QString notebookId)
{
    auto naming = getNotebookName(notebookId);
    const std::optional<QString> name = co_await naming;
    if (!name)
        co_return notebookId;
    auto creating = createNotebook(*name + u" (duplicate)"_s);
    const QString copyId = co_await creating;

    auto listing = getFolders(notebookId);
    const QList<Folder> folders = co_await listing;
    QHash<QString, QString> folderCopies;
    for (const Folder &folder : folders)
        folderCopies.insert(folder.id, newUuid());
    for (const Folder &folder : folders) {
        auto positioning = _nextPosition(PositionedTable::folders);
        const double position = co_await positioning;
        // A parent that was not copied (trashed) makes the copy a top-level folder.
        QVariant parent;
        if (folder.parentId && folderCopies.contains(*folder.parentId))
            parent = folderCopies.value(*folder.parentId);
        auto inserting = m_database.crdt().execute(
            u"INSERT INTO folders (id, notebook_id, parent_id, name, position) VALUES (?1, ?2, ?3, ?4, ?5)"_s,
            {folderCopies.value(folder.id), copyId, parent, folder.name, position});
        co_await inserting;
    }

    auto positioning = _nextPosition(PositionedTable::notes);
    double position = co_await positioning;
    auto listingNotes = getNotesInNotebook(notebookId);
    const QList<Note> notes = co_await listingNotes;
    for (const Note &listed : notes) {
        auto readingNote = getNote(listed.id);
        const std::optional<Note> source = co_await readingNote;
        if (!source)
            continue;
        // Copies of the images of their own: deleting the source later must not take them along.
        auto copyingBody = _copyBodyAttachments(source->blocks);
        CopiedBody body = co_await copyingBody;

        NewNote copy = copyOf(*source, std::move(body.blocks), std::move(body.staged));
        copy.notebookId = copyId;
        copy.folderId = std::nullopt;
        if (source->folderId && folderCopies.contains(*source->folderId))
            copy.folderId = folderCopies.value(*source->folderId);
        copy.position = position;
        auto creatingNote = createNote(copy);
        co_await creatingNote;
        position += 1000.0;
    }
    co_return copyId;
}

} // namespace orvane
