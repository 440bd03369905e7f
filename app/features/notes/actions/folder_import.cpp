/*
 * Turns a chosen folder into a notebook in two stages: a worker thread reads the directory tree
 * into a FolderScan, then a coroutine writes it to the repository one text file at a time. For
 * each file it makes the folders first, then stages the linked images and rewrites their links,
 * and last creates the note that takes over the staged attachments. Because attachments are stored
 * before their note exists, a note that fails must have its attachments discarded. A failure ends
 * the run without undoing it: the notebook and the notes already imported stay. The controller's
 * slot keeps a second import out until this one has ended.
 */
#include "features/notes/actions/folder_import.h"

#include "core/data/attachments/attachment_refs.h"
#include "core/data/attachments/attachment_store.h"
#include "core/data/note_repository_provider.h"
#include "core/data/notes/note_repository.h"
#include "core/export/export_name.h"
#include "core/media/image_pipeline.h"
#include "core/text/markdown_import.h"
#include "core/widgets/prompts.h"
#include "core/widgets/toast_service.h"
#include "features/notes/actions/folder_import_controller.h"
#include "features/notes/actions/folder_import_hook.h"
#include "features/notes/providers/notes_refresh.h"
#include "platform/text/ecma_regex.h"
#include "platform/text/trim.h"
#include "router/router.h"

#include <QCoroFuture>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QStringDecoder>
#include <QtConcurrent/QtConcurrentRun>

#include <exception>

namespace orvane {

namespace {

// The chosen folder is depth 0 and walk tests with ">", so a file may have up to 32 directories
// above it inside that folder. The limit also bounds the recursion of FolderMaker::ensure, which
// goes one call deep per directory name.
constexpr int kMaxDepth = 32;

// Compares only what follows the last dot, in lower case, so the candidates must be lower case and
// without a dot. "Photo.JPG" matches u"jpg"; "README" has no dot and matches nothing.
bool hasExtension(const QString &name, std::initializer_list<QStringView> extensions)
{
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot < 0)
        return false;
    const QString ext = name.mid(dot + 1).toLower();
    for (QStringView candidate : extensions) {
        if (ext == candidate)
            return true;
    }
    return false;
}

bool isTextName(const QString &name)
{
    return hasExtension(name, {u"md", u"markdown", u"mdown", u"markdn", u"txt", u"text"});
}

// Goes by the name alone. Whether the bytes really are a picture is found out when
// _stageImportedImage hands them to ImagePipeline::prepare.
bool isImageName(const QString &name)
{
    return hasExtension(name, {u"jpg", u"jpeg", u"png", u"webp", u"gif", u"bmp", u"heic", u"heif"});
}

// `dirs` holds the names from the chosen folder down to `directory`, as many as `depth`. Each
// recursion gets a longer copy, so siblings keep starting from the same list.
void walk(const QString &directory, const QStringList &dirs, int depth, FolderScan &scan)
{
    if (depth > kMaxDepth)
        return;
    // The whole listing first, in the file system's own order; an unreadable folder lists nothing.
    const QFileInfoList entries =
        QDir(directory).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                      QDir::Unsorted);
    for (const QFileInfo &entry : entries) {
        // A link could lead out of the chosen folder or back into it, without end.
        if (entry.isSymLink())
            continue;
        const QString name = entry.fileName();
        if (entry.isDir()) {
            walk(entry.filePath(), dirs + QStringList{name}, depth + 1, scan);
        } else if (entry.isFile() && isTextName(name)) {
            QFile file(entry.filePath());
            if (!file.open(QIODevice::ReadOnly))
                continue;
            const QByteArray bytes = file.readAll();
            // readAll returns whatever it got before an error, so without this check a file that
            // broke off midway would be imported as a shortened note.
            if (file.error() != QFileDevice::NoError)
                continue;
            scan.texts.append({.dirs = dirs, .name = name, .content = QString::fromUtf8(bytes)});
        } else if (entry.isFile() && isImageName(name)) {
            scan.images.append({.dirs = dirs, .name = name, .absolutePath = entry.filePath()});
        }
    }
}

// Gives 0 to 15, or -1 for anything that is not a hex digit; percentDecoded tests for the -1
// before combining two digits.
int hexValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

// Percent-decoding as a URI component: each run of "%XX" escapes must be complete UTF-8. None on a
// malformed escape or byte sequence.
std::optional<QString> percentDecoded(const QString &text)
{
    QString decoded;
    decoded.reserve(text.size());
    qsizetype i = 0;
    while (i < text.size()) {
        if (text.at(i) != u'%') {
            decoded.append(text.at(i));
            ++i;
            continue;
        }
        // Adjacent escapes are gathered before decoding because one character may span several:
        // "%C3%A9" is "é", while neither byte is valid UTF-8 alone.
        QByteArray bytes;
        while (i < text.size() && text.at(i) == u'%') {
            // Two characters must follow the percent sign. In "a%4" the sign is at 1 and 1 + 2
            // reaches the size 3, so the text is malformed.
            if (i + 2 >= text.size())
                return std::nullopt;
            const int high = hexValue(text.at(i + 1));
            const int low = hexValue(text.at(i + 2));
            if (high < 0 || low < 0)
                return std::nullopt;
            bytes.append(char(high * 16 + low));
            i += 3;
        }
        // Stateless makes a sequence cut off at the end of the run an error, instead of being held
        // back for a further decode call.
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString run = utf8.decode(bytes);
        if (utf8.hasError())
            return std::nullopt;
        decoded.append(run);
    }
    return decoded;
}

// One import's folders, created on first use, parents first; "" is the notebook's top level.
class FolderMaker
{
public:
    // The empty path is entered up front as "no folder". It ends ensure's recursion, which would
    // otherwise call takeLast on an empty list. The repository is held by reference and must
    // outlive this object.
    FolderMaker(NoteRepository &repository, QString notebookId)
        : m_repository(repository)
        , m_notebookId(std::move(notebookId))
    {
        m_cache.insert(QString(), std::nullopt);
    }

    // For {"a", "b"} the key "a/b" is missing, so it first ensures {"a"}, whose parent is the
    // cached top level, then creates "b" under the id of "a". Ids are cached only after creation
    // succeeds. Calls must not overlap: two that miss the same key would both create the folder.
    // `dirs` is a copy because it is shortened here.
    QCoro::Task<std::optional<QString>> ensure(QStringList dirs)
    {
        const QString key = dirs.join(u'/');
        if (const auto found = m_cache.constFind(key); found != m_cache.cend())
            co_return *found;
        const QString name = dirs.takeLast();
        auto parenting = ensure(dirs);
        const std::optional<QString> parent = co_await std::move(parenting);
        // The folder keeps the directory's own name, blanks and all, so an import mirrors the disk.
        auto creating = m_repository.createFolder(m_notebookId, name, parent);
        const QString id = co_await std::move(creating);
        m_cache.insert(key, id);
        co_return id;
    }

private:
    NoteRepository &m_repository;
    QString m_notebookId;
    QHash<QString, std::optional<QString>> m_cache;
};

QString plural(int count, const QString &one, const QString &many)
{
    return QStringLiteral("%1 %2").arg(count).arg(count == 1 ? one : many);
}

// Frees the import slot however the import ends.
struct ImportSlot {
    ProviderContainer &container;
    ~ImportSlot() { container.notifier(folderImportControllerProvider).release(); }
};

} // namespace

FolderScan _walkFolder(const QString &directory)
{
    FolderScan scan;
    walk(directory, {}, 0, scan);
    return scan;
}

// The images' map and _resolveKey both build their keys here, so the two must stay in step. The
// separator is "/" on every platform, and keys are compared with regard to case.
QString _imageKey(const QStringList &dirs, const QString &name)
{
    return dirs.isEmpty() ? name : dirs.join(u'/') + u'/' + name;
}

// Walks the target piece by piece from the file's own folder. For "../img/a%20b.png" in {"notes"},
// ".." drops "notes", "img" is appended and the key is "img/a b.png". The result is only looked up
// among the scanned images; no path is opened from it.
std::optional<QString> _resolveKey(const QString &target, const QStringList &dirs)
{
    // One letter before the colon is enough, so a drive such as "C:" is caught as well.
    static const QRegularExpression kScheme(QStringLiteral("^[a-zA-Z][a-zA-Z0-9+.-]*:"));
    if (target.startsWith(u'/') || target.startsWith(u'\\') || kScheme.match(target).hasMatch())
        return std::nullopt;
    // A target that does not decode is taken literally, so a link to "100%.png" can still find the
    // file of that name.
    const QString decoded = percentDecoded(target).value_or(target);
    // Splitting comes after decoding, so an escaped slash separates too, and links written with
    // backslashes resolve on any platform.
    static const QRegularExpression kSeparators(QStringLiteral("[/\\\\]"));
    const QStringList pieces = decoded.split(kSeparators);
    QStringList segments = dirs;
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        const QString &piece = pieces.at(i);
        const bool last = i == pieces.size() - 1;
        // Empty and "." pieces add nothing in the middle, so "img//a.png" gives "img/a.png". At
        // the end they mean a folder, as in "img/", and there is no image to point at.
        if (piece.isEmpty() || piece == u".") {
            if (last)
                return std::nullopt;
        } else if (piece == u"..") {
            // With no segments left, ".." would climb above the chosen folder; as the last piece
            // it names a folder, not a file.
            if (segments.isEmpty() || last)
                return std::nullopt;
            segments.removeLast();
        } else if (last) {
            return _imageKey(segments, piece);
        } else {
            segments.append(piece);
        }
    }
    return std::nullopt;
}

QString _fallbackTitle(const QString &fileName)
{
    const qsizetype dot = fileName.lastIndexOf(u'.');
    return dot > 0 ? fileName.left(dot) : fileName;
}

// Every failure comes back as none, exceptions from the preparation and the store included, so
// that one bad picture is counted by the caller and does not end the import.
QCoro::Task<std::optional<StagedAttachment>> _stageImportedImage(ImportImage image)
{
    try {
        // The blocking read runs on a worker, which gets its own copy of the path.
        auto reading = QtConcurrent::run([path = image.absolutePath]() -> std::optional<QByteArray> {
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly))
                return std::nullopt;
            // Larger files are refused by the preparation anyway; reading them whole would not be.
            if (file.size() > ImagePipeline::kMaxSourceBytes)
                return std::nullopt;
            QByteArray bytes = file.readAll();
            if (file.error() != QFileDevice::NoError)
                return std::nullopt;
            return bytes;
        });
        const std::optional<QByteArray> bytes = co_await std::move(reading);
        if (!bytes || bytes->isEmpty())
            co_return std::nullopt;
        auto preparing = ImagePipeline::prepare(*bytes);
        const PreparedImage prepared = co_await std::move(preparing);
        const QString id = AttachmentStore::mintId();
        auto writing = AttachmentStore::write(id, prepared.ext, prepared.bytes);
        // The write is awaited before the id is handed out, so no link is made to an attachment
        // that failed to be stored.
        co_await std::move(writing);
        co_return StagedAttachment{.bytes = prepared.bytes.size(), .ext = prepared.ext, .id = id};
    } catch (...) {
        co_return std::nullopt;
    }
}

// Works in two passes because staging has to suspend and the replace callback cannot: the first
// stages images and fills `mapped`, the second rewrites the links from it. The parameters are
// copies, so they live in the coroutine across its suspensions.
QCoro::Task<ResolvedImages> resolveImportedImages(QString text, QStringList dirs, QList<ImportImage> images)
{
    ResolvedImages result{.markdown = text};
    if (images.isEmpty())
        co_return result;
    QHash<QString, ImportImage> byKey;
    for (const ImportImage &image : images)
        byKey.insert(_imageKey(image.dirs, image.name), image);

    // Capture 1 is the alt text, which may be empty, and capture 2 the target, which ends at white
    // space or ")". A link with a title after the target does not match and stays as written.
    static const EcmaRegex kImageToken(QStringLiteral("!\\[([^\\]]*)\\]\\(([^\\s)]+)\\)"));
    QHash<QString, QString> mapped;                     // link target → attachment reference
    QSet<QString> handledTargets;
    QHash<QString, std::optional<StagedAttachment>> byImage;   // per image key, once per file
    for (const EcmaMatch &match : kImageToken.allMatches(text)) {
        const QString target = match.captured(2);
        // Repeats are caught at two levels: the same target text is resolved once, and different
        // spellings of one file, such as "a.png" and "./a.png", share a key in `byImage` and so
        // one attachment.
        if (handledTargets.contains(target))
            continue;
        handledTargets.insert(target);
        const std::optional<QString> key = _resolveKey(target, dirs);
        // A link to nothing in the scan is left alone and not counted as skipped; only a scanned
        // image that cannot be staged is.
        if (!key || !byKey.contains(*key))
            continue;
        if (!byImage.contains(*key)) {
            auto staging = _stageImportedImage(byKey.value(*key));
            const std::optional<StagedAttachment> staged = co_await std::move(staging);
            // A failure is remembered too, so an image linked under two spellings is tried and
            // counted once.
            byImage.insert(*key, staged);
            if (staged)
                result.staged.append(*staged);
            else
                ++result.skipped;
        }
        if (const std::optional<StagedAttachment> &staged = byImage.value(*key))
            mapped.insert(target, attachmentRef(staged->id, staged->ext));
    }
    if (mapped.isEmpty())
        co_return result;
    result.markdown = kImageToken.replace(text, [&mapped](const EcmaMatch &match) -> QString {
        const auto reference = mapped.constFind(match.captured(2));
        // Returning the whole match leaves links without an attachment exactly as they were.
        if (reference == mapped.cend())
            return match.captured(0);
        return QStringLiteral("![") + match.captured(1) + QStringLiteral("](") + *reference + u')';
    });
    co_return result;
}

QCoro::Task<void> importDirectoryAsNotebook(ProviderContainer &container, QObject *)
{
    FolderImportController &progress = container.notifier(folderImportControllerProvider);
    // Two imports at once would read the same next free position and report over each other.
    if (!progress.claim()) {
        // A toast and not progress.fail, since the controller's state belongs to the import that
        // is running.
        showOrvaneToast(QStringLiteral("A folder is already being imported."));
        co_return;
    }
    // Made only after claim succeeded; on the refused path above, its destructor would free the
    // other import's slot.
    const ImportSlot slot{container};
    const std::shared_ptr<Router> router = container.read(routerProvider);

    std::optional<QString> chosen;
    try {
        const std::shared_ptr<Prompts> prompts = container.read(promptsProvider);
        auto picking = prompts->fileDialog({.kind = FileDialogKind::directory, .title = QStringLiteral("Import folder")});
        chosen = co_await std::move(picking);
    } catch (...) {
        progress.fail(QStringLiteral("Could not open the folder picker."));
        co_return;
    }
    // No folder was chosen. The banner's state has not been touched yet, so only the slot has to
    // be freed.
    if (!chosen)
        co_return;
    const QString directory = *chosen;

    progress.startScanning();
    try {
        auto walking = QtConcurrent::run(_walkFolder, directory);
        const FolderScan scan = co_await std::move(walking);
        // Tested before the notebook is created, so a folder holding nothing but images leaves no
        // empty notebook behind.
        if (scan.texts.isEmpty()) {
            progress.fail(QStringLiteral("No Markdown or text files found in that folder."));
            co_return;
        }

        auto loading = container.readFuture(noteRepositoryProvider);
        const std::shared_ptr<NoteRepository> repository = co_await std::move(loading);
        QString name = trimWs(pathBasename(directory));
        if (name.isEmpty())
            name = QStringLiteral("Imported notes");
        auto creatingNotebook = repository->createNotebook(name);
        const QString notebookId = co_await std::move(creatingNotebook);

        const int total = int(scan.texts.size());
        progress.beginImport(total);
        auto positioning = repository->nextNotePosition();
        double position = co_await std::move(positioning);

        FolderMaker folders(*repository, notebookId);
        int skipped = 0;
        int handled = 0;
        // The files must be taken one after another: the folder cache and the running position
        // both rely on it.
        for (const ImportTextFile &file : scan.texts) {
            auto ensuring = folders.ensure(file.dirs);
            const std::optional<QString> folderId = co_await std::move(ensuring);
            auto resolving = resolveImportedImages(file.content, file.dirs, scan.images);
            const ResolvedImages resolved = co_await std::move(resolving);
            // Each text file stages its own copies, so a picture that cannot be staged and is
            // linked from two files counts twice.
            skipped += resolved.skipped;
            // C++ does not allow co_await inside a catch handler, so the exception is carried out
            // of it and the discard is awaited below.
            std::exception_ptr failure;
            try {
                auto importing = importMarkdown(*repository, notebookId, folderId, resolved.markdown,
                                                {.attachments = resolved.staged,
                                                 .fallbackTitle = _fallbackTitle(file.name),
                                                 .position = position});
                co_await std::move(importing);
            } catch (...) {
                failure = std::current_exception();
            }
            if (failure) {
                // No note owns these files now: take them back before the import reports its end.
                auto discarding = AttachmentStore::discard(resolved.staged);
                co_await std::move(discarding);
                // Passes to the outer handler, which reports the failure; the remaining files are
                // not tried.
                std::rethrow_exception(failure);
            }
            ++handled;
            progress.setDone(handled);
            // Spaces the notes in scan order: starting at 5000, three files get 5000, 6000 and
            // 7000.
            position += 1000;
        }

        refreshNotesContainer(container);
        // `total` can stand for the notes imported, because a file that fails leaves the loop by
        // exception and never gets here.
        QString message = QStringLiteral("Imported %1 into “%2”.").arg(plural(total, QStringLiteral("note"),
                                                                                 QStringLiteral("notes")),
                                                                          name);
        if (skipped > 0)
            message += u' ' + plural(skipped, QStringLiteral("image"), QStringLiteral("images"))
                       + QStringLiteral(" could not be added.");
        progress.finish(message);
        router->push(QStringLiteral("/notebook/") + notebookId);
    } catch (...) {
        progress.fail(QStringLiteral("Could not finish the import."));
    }
}

} // namespace orvane
