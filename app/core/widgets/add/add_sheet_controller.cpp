/*
 * Builds the entries of the add sheet and carries out the one that is tapped. A tap either turns
 * the page or hands the sheet's close callback a step to run afterwards, usually an action with
 * its own copy of the opener. The static actions are coroutines that work without the controller:
 * they first settle the target notebook, the imports then ask for a file, and the outcome is a
 * pushed route, a changed pane or a new note. Where an action depends on the layout or the cloud
 * setting, it reads them before its first wait, so a change made meanwhile does not affect it.
 */
#include "core/widgets/add/add_sheet_controller.h"

#include "core/app/capture_settings_provider.h"
#include "core/app/run_detached.h"
#include "core/data/note_repository_provider.h"
#include "core/data/notes/note_repository.h"
#include "core/media/video_formats.h"
#include "core/text/markdown_import.h"
#include "core/widgets/prompts.h"
#include "core/widgets/toast_service.h"
#include "features/capture/capture_in_pane_controller.h"
#include "features/capture/cloud_import_limits.h"
#include "features/notes/actions/folder_import_hook.h"
#include "features/notes/providers/note_read_providers.h"
#include "features/notes/providers/notes_refresh.h"
#include "platform/errors/error_description.h"
#include "platform/errors/message_exception.h"
#include "router/pane_layout.h"
#include "router/pane_state.h"
#include "router/router.h"

#include <QCoroFuture>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QUrl>
#include <QVariantMap>
#include <QtConcurrent>

namespace orvane {

namespace {

constexpr char16_t kCouldNotOpenFile[] = u"Could not open that file.";
constexpr char16_t kCouldNotOpenVideo[] = u"Could not open that video.";
constexpr char16_t kCouldNotImportFile[] = u"Could not import that file.";

/// A file the add sheet could not read.
class AddSheetFileException : public MessageException
{
public:
    using MessageException::MessageException;
};

// The `key` comes back through activate(), so a new entry also needs a branch there; a key without
// one does nothing when tapped.
QVariantMap entry(const QString &key, const QString &icon, const QString &title, const QString &subtitle,
                  bool chevron = false)
{
    return {{QStringLiteral("key"), key},
            {QStringLiteral("icon"), icon},
            {QStringLiteral("title"), title},
            {QStringLiteral("subtitle"), subtitle},
            {QStringLiteral("chevron"), chevron}};
}

// "Label (*.a *.b)" for the file dialog.
QString nameFilter(const QString &label, const QStringList &extensions)
{
    QStringList patterns;
    for (const QString &extension : extensions)
        patterns.append(QStringLiteral("*.") + extension);
    return label + QStringLiteral(" (") + patterns.join(u' ') + u')';
}

QStringList audioExtensions()
{
    return {QStringLiteral("mp3"), QStringLiteral("m4a"), QStringLiteral("aac"),  QStringLiteral("wav"),
            QStringLiteral("flac"), QStringLiteral("ogg"), QStringLiteral("opus"), QStringLiteral("aiff"),
            QStringLiteral("amr"), QStringLiteral("mp4"), QStringLiteral("wma")};
}

// The toast of a failed action: the kind of file on the first line, the error's text below.
void showFailure(const char16_t *heading, std::exception_ptr error)
{
    // An error without a text of its own is named by its type, so the toast's second line is not
    // left empty.
    QString reason = errorMessage(error);
    if (reason.isEmpty())
        reason = errorTypeName(error);
    showOrvaneToast(QString::fromUtf16(heading) + u'\n' + reason);
}

// Opens the capture of `target` in the layout noted before the first wait.
void openCaptureIn(ProviderContainer &container, bool wide, NewNoteTarget target)
{
    // The wide layout pushes no route: the compose target is cleared first, then the capture
    // starts in the pane. Otherwise the target travels with "/capture" as the route's argument.
    if (wide) {
        container.notifier(composeTargetProvider).clear();
        container.notifier(captureInPaneProvider).start(std::move(target));
        return;
    }
    container.read(routerProvider)->push(QStringLiteral("/capture"), QVariant::fromValue(target));
}

// The whole file as UTF-8 text, read off the UI thread; the error's text when it cannot be.
struct TextRead {
    // Empty when `error` is set, but also for an empty file, so test `error` and not the text.
    QString text;
    std::optional<QString> error;
};

// Runs on a worker thread, so it works only on its argument and its locals and returns failures as
// values. The caller turns them into exceptions.
TextRead readUtf8(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {QString(), file.errorString()};
    // readAll() returns whatever it got and reports a failure only through error(). Without the
    // check below, a read that broke off halfway would be imported as a shortened note.
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return {QString(), file.errorString()};
    QStringDecoder decoder(QStringDecoder::Utf8);
    // The decoding happens in the conversion to QString. With `auto` here it would be put off, and
    // hasError() below would be asked before any byte had been decoded. A byte such as 0xFF, which
    // never occurs in UTF-8, sets the error.
    QString text = decoder(bytes);
    if (decoder.hasError())
        return {QString(), QStringLiteral("The file is not UTF-8 text.")};
    return {std::move(text), std::nullopt};
}

} // namespace

// m_opener copies the two ids before m_options takes `options` by move. This relies on m_opener
// being declared first in the class, since members are initialised in that order. `hasView` is
// stored separately because a null QPointer alone cannot tell the app's root from a view that has
// been destroyed: a null `opener` counts as mounted for good, a destroyed one no longer does.
AddSheetController::AddSheetController(ProviderContainer &container, QObject *opener, AddSheetOptions options,
                                       CloseThen close, QObject *parent)
    : QObject(parent)
    , m_opener{&container, opener, opener != nullptr, options.notebookId, options.folderId}
    , m_options(std::move(options))
    , m_close(std::move(close))
    , m_recordSubtitle(container.read(captureSettingsProvider).cloudProcessingEnabled
                           ? QStringLiteral("Capture audio, transcribe in the cloud")
                           : QStringLiteral("Capture audio, transcribed on-device"))
    , m_bottomInset(bottomBarsInset(container))
{
}

// Three entries are fixed; with both callbacks given there are five, New notebook before New
// folder.
QVariantList AddSheetController::topEntries() const
{
    QVariantList entries{
        entry(QStringLiteral("write"), QStringLiteral("pen"), QStringLiteral("Write"),
              QStringLiteral("Start from a blank page")),
        entry(QStringLiteral("record"), QStringLiteral("mic"), QStringLiteral("Record"), m_recordSubtitle),
        entry(QStringLiteral("import"), QStringLiteral("download"), QStringLiteral("Import"),
              QStringLiteral("Audio, a text file, or a folder"), true),
    };
    // activate() tests the same callback, so the entry is offered exactly when a tap on it has
    // something to run.
    if (m_options.onNewNotebook)
        entries.append(entry(QStringLiteral("newNotebook"), QStringLiteral("book"), QStringLiteral("New notebook"),
                             QStringLiteral("A new shelf for your notes")));
    if (m_options.onNewFolder)
        entries.append(entry(QStringLiteral("newFolder"), QStringLiteral("folderPlus"), QStringLiteral("New folder"),
                             QStringLiteral("Group notes in this notebook")));
    return entries;
}

QVariantList AddSheetController::importEntries() const
{
    return {
        entry(QStringLiteral("audio"), QStringLiteral("waveform"), QStringLiteral("Audio file"),
              QStringLiteral("Transcribe an existing recording")),
        entry(QStringLiteral("video"), QStringLiteral("play"), QStringLiteral("Video file"),
              QStringLiteral("Transcribe a video\u2019s audio")),
        entry(QStringLiteral("text"), QStringLiteral("file"), QStringLiteral("Text file"),
              QStringLiteral("A Markdown or text file")),
        entry(QStringLiteral("folder"), QStringLiteral("folder"), QStringLiteral("Folder"),
              QStringLiteral("Markdown files become a new notebook")),
    };
}

void AddSheetController::setPage(int page)
{
    if (m_page == page)
        return;
    m_page = page;
    Q_EMIT pageChanged();
}

void AddSheetController::openImport()
{
    setPage(importPage);
}

void AddSheetController::backToTop()
{
    setPage(topPage);
}

bool AddSheetController::requestClose()
{
    if (m_page == importPage) {
        backToTop();
        return false;
    }
    return true;
}

void AddSheetController::closeThen(std::function<QCoro::Task<void>(AddSheetOpener)> action)
{
    // Calling an empty std::function would throw. Without a close callback the action is dropped,
    // not run over an open sheet.
    if (!m_close)
        return;
    // The step can run when this controller no longer exists, so it takes a copy of the opener and
    // does not capture `this`.
    AddSheetOpener opener = m_opener;
    // action(opener) copies the opener once more into the coroutine's own parameter, so a
    // suspended action does not depend on this lambda staying alive.
    m_close([action = std::move(action), opener = std::move(opener)] { runDetached(action(opener)); });
}

void AddSheetController::activate(const QString &key)
{
    if (key == u"import") {
        openImport();
    } else if (key == u"write") {
        // This lambda is not a coroutine itself; it passes on the task of _create(), whose
        // parameters live in the task's own frame.
        closeThen([](AddSheetOpener opener) { return _create(std::move(opener), QStringLiteral("/compose")); });
    } else if (key == u"record") {
        closeThen([](AddSheetOpener opener) { return _create(std::move(opener), QStringLiteral("/capture")); });
    } else if (key == u"newNotebook" && m_options.onNewNotebook) {
        // The screen's callback is handed over as it is: it takes no opener, and no target
        // notebook is resolved for it.
        if (m_close)
            m_close(m_options.onNewNotebook);
    } else if (key == u"newFolder" && m_options.onNewFolder) {
        if (m_close)
            m_close(m_options.onNewFolder);
    } else if (key == u"audio") {
        closeThen(&AddSheetController::_importAudio);
    } else if (key == u"video") {
        closeThen(&AddSheetController::_importVideo);
    } else if (key == u"text") {
        closeThen(&AddSheetController::_importFile);
    } else if (key == u"folder") {
        // Only the container and the view go along. The opener's notebook and folder ids play no
        // part, since the folder's files become a new notebook.
        closeThen([](AddSheetOpener opener) { return importDirectoryAsNotebook(*opener.container, opener.view); });
    }
}

// The answer separates "no notebook" from "backed out". An opener with "n1" gives {n1, true}
// without reading the list. With none or "all", an empty list gives {none, true}, a single
// notebook "n1" gives {n1, true}, and two or more lead to the picker, where a dismissal gives
// {none, false}. Callers must test `ok` before they use the id, and must cope with a missing id
// when `ok` is true.
QCoro::Task<AddTarget> AddSheetController::_resolveTargetNotebook(AddSheetOpener opener)
{
    if (opener.notebookId && *opener.notebookId != u"all")
        co_return AddTarget{opener.notebookId, true};
    ProviderContainer &container = *opener.container;
    auto listing = container.readFuture(notebooksProvider);
    const QList<Notebook> notebooks = co_await std::move(listing);
    if (notebooks.size() <= 1)
        co_return AddTarget{notebooks.isEmpty() ? std::nullopt : std::optional<QString>(notebooks.front().id), true};
    // The opener can go away while the list loads. It is needed only for the question, so the
    // answers above do not check it.
    if (!opener.mounted())
        co_return AddTarget{};
    // Kept in a local so that the callable stays alive in this coroutine's frame while its task is
    // awaited.
    const NotebookPicker pick = container.read(notebookPickerProvider);
    auto picking = pick(container, notebooks);
    const std::optional<QString> picked = co_await std::move(picking);
    if (!picked)
        co_return AddTarget{};
    co_return AddTarget{picked, true};
}

QCoro::Task<void> AddSheetController::_create(AddSheetOpener opener, QString route)
{
    ProviderContainer &container = *opener.container;
    // Read before the picker can appear, so resizing the window while it is open does not change
    // where the note opens.
    const bool wide = isExpanded(container);
    auto resolving = _resolveTargetNotebook(opener);
    const AddTarget target = co_await std::move(resolving);
    if (!target.ok)
        co_return;
    // In the wide layout Write pushes no route; setting the compose target is the whole step.
    if (route == u"/compose" && wide) {
        container.notifier(composeTargetProvider).setState(ComposeTarget{opener.folderId, target.notebookId});
        co_return;
    }
    const NewNoteTarget newNote{.notebookId = target.notebookId, .folderId = opener.folderId};
    if (route == u"/capture") {
        openCaptureIn(container, wide, newNote);
        co_return;
    }
    // Reached by "/compose" in the narrow layout, and by a route that has no case of its own
    // above.
    container.read(routerProvider)->push(route, QVariant::fromValue(newNote));
}

QCoro::Task<void> AddSheetController::_importAudio(AddSheetOpener opener)
{
    ProviderContainer &container = *opener.container;
    const bool wide = isExpanded(container);
    // Noted together with the layout, so the size check below follows the setting as it was when
    // the action began.
    const bool cloud = container.read(captureSettingsProvider).cloudProcessingEnabled;
    auto resolving = _resolveTargetNotebook(opener);
    const AddTarget target = co_await std::move(resolving);
    if (!target.ok)
        co_return;
    // The try block begins after the target is resolved: an error from there leaves the coroutine,
    // while one from the dialog, the size check or the opening of the capture becomes a toast.
    std::exception_ptr failure;
    try {
        const std::shared_ptr<Prompts> prompts = container.read(promptsProvider);
        auto choosing = prompts->fileDialog({.kind = FileDialogKind::openFile,
                                             .nameFilters = {nameFilter(QStringLiteral("Audio"), audioExtensions())}});
        const std::optional<QString> file = co_await std::move(choosing);
        // Closing the dialog without a file is no failure, so it ends here without a toast.
        if (!file)
            co_return;
        // Becomes true only when the user accepts the offer below. With the cloud on, a 200 MB
        // file is over the limit and asks, and accepting sets it; a 5 MB file goes on with false.
        // With the cloud off nothing is measured and it stays false.
        bool forceLocal = false;
        // The length is read only for the cloud, whose service refuses larger files.
        if (cloud) {
            const QFileInfo info(*file);
            // A missing file has a size of 0 and would pass the limit, so it is caught here. A
            // directory is turned away as well.
            if (!info.isFile())
                throw AddSheetFileException(QStringLiteral("The file could not be found."));
            if (cloudImportTooLarge(info.size())) {
                // Only the question needs the opener; a file within the limit goes on even when
                // the opener has gone.
                if (!opener.mounted())
                    co_return;
                auto asking = prompts->confirm(
                    {.message = QStringLiteral("This clip is over the 128 MB limit for cloud processing. Process it "
                                               "on this device instead?"),
                     .confirmLabel = QStringLiteral("Process on device"),
                     .title = QStringLiteral("Too large for cloud processing"),
                     .cancelLabel = QStringLiteral("Cancel"),
                     .destructive = false});
                const std::optional<bool> confirmed = co_await std::move(asking);
                // Comparing the optional with true covers both a refusal (false) and a dismissed
                // dialog (no value).
                if (confirmed != true)
                    co_return;
                forceLocal = true;
            }
        }
        openCaptureIn(container, wide,
                      NewNoteTarget{.notebookId = target.notebookId,
                                    .folderId = opener.folderId,
                                    .sourcePath = *file,
                                    .forceLocal = forceLocal});
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        showFailure(kCouldNotOpenFile, failure);
}

// Takes the same course as _importAudio() but has no size check, so it neither reads the cloud
// setting nor sets `forceLocal`. `isVideo` is what tells the capture that the source is a video.
QCoro::Task<void> AddSheetController::_importVideo(AddSheetOpener opener)
{
    ProviderContainer &container = *opener.container;
    const bool wide = isExpanded(container);
    auto resolving = _resolveTargetNotebook(opener);
    const AddTarget target = co_await std::move(resolving);
    if (!target.ok)
        co_return;
    std::exception_ptr failure;
    try {
        const std::shared_ptr<Prompts> prompts = container.read(promptsProvider);
        auto choosing = prompts->fileDialog({.kind = FileDialogKind::openFile,
                                             .nameFilters = {nameFilter(QStringLiteral("Video"),
                                                                        videoExtensionsForPlatform())}});
        const std::optional<QString> file = co_await std::move(choosing);
        if (!file)
            co_return;
        openCaptureIn(container, wide,
                      NewNoteTarget{.notebookId = target.notebookId,
                                    .folderId = opener.folderId,
                                    .sourcePath = *file,
                                    .isVideo = true});
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        showFailure(kCouldNotOpenVideo, failure);
}

// Reads no layout, because the finished note opens by a pushed route in both. The steps are
// ordered so that nothing is stored until the file has been read in full.
QCoro::Task<void> AddSheetController::_importFile(AddSheetOpener opener)
{
    ProviderContainer &container = *opener.container;
    auto resolving = _resolveTargetNotebook(opener);
    const AddTarget target = co_await std::move(resolving);
    if (!target.ok)
        co_return;
    std::exception_ptr failure;
    try {
        const std::shared_ptr<Prompts> prompts = container.read(promptsProvider);
        auto choosing = prompts->fileDialog(
            {.kind = FileDialogKind::openFile,
             .nameFilters = {nameFilter(QStringLiteral("Text"),
                                        {QStringLiteral("md"), QStringLiteral("markdown"), QStringLiteral("txt")})}});
        const std::optional<QString> file = co_await std::move(choosing);
        if (!file)
            co_return;
        // The read comes before the repository is touched, so a file that cannot be read leaves no
        // empty "Notes" notebook behind.
        auto reading = QtConcurrent::run(readUtf8, *file);
        const TextRead read = co_await reading;
        // Rethrown as an exception so that a failed read ends in the same toast as a failed
        // import.
        if (read.error)
            throw AddSheetFileException(*read.error);

        auto opening = container.readFuture(noteRepositoryProvider);
        const std::shared_ptr<NoteRepository> repository = co_await std::move(opening);
        QString notebookId;
        // The id is missing only when the list of notebooks was empty. The note needs a notebook
        // to go into, so one is created first.
        if (target.notebookId) {
            notebookId = *target.notebookId;
        } else {
            auto creating = repository->createNotebook(QStringLiteral("Notes"));
            notebookId = co_await std::move(creating);
        }
        auto importing = importMarkdown(*repository, notebookId, opener.folderId, read.text);
        const QString noteId = co_await std::move(importing);
        // Comes after the import, because what was loaded earlier does not contain the new note.
        refreshNotesContainer(container);
        // Encoding keeps the id within one path segment: an id "a/b" gives "/note/a%2Fb" and not a
        // deeper path.
        container.read(routerProvider)->push(QStringLiteral("/note/")
                                             + QString::fromUtf8(QUrl::toPercentEncoding(noteId)));
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        showFailure(kCouldNotImportFile, failure);
}

} // namespace orvane
