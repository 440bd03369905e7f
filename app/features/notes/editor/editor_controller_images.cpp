// Images entering the body (picked, pasted, dropped), the clipboard probe, the body's context
// menu and the formatting help.

#include "features/notes/editor/editor_controller.h"

#include "core/app/event_log.h"
#include "core/app/run_detached.h"
#include "core/data/attachments/attachment_refs.h"
#include "core/data/attachments/attachment_store.h"
#include "core/media/image_exceptions.h"
#include "core/media/image_sources.h"
#include "core/widgets/prompts.h"
#include "core/widgets/toast_service.h"
#include "platform/errors/error_description.h"

#include <QClipboard>
#include <QCoroFuture>
#include <QFile>
#include <QGuiApplication>
#include <QtConcurrent>

#include <memory>
#include <variant>

namespace orvane {

namespace {

// Picked, pasted and dropped images all reach insertImageBytes as raw bytes; it prepares them,
// writes a file under a new id, records a lease and puts a token for that file into the body. The
// view's calls return at once and leave the work to detached coroutines, which hold a QPointer to
// the controller and test it after a wait before using members again. m_addingImage admits one
// insertion at a time, and m_imageGen tells a running one that its result is no longer wanted. The
// context menu waits for the clipboard probe, and its entries come back through runBodyMenuItem.
const QString kImageFailed = QStringLiteral("editor.image_failed");
const QString kCouldNotAdd = QStringLiteral("Couldn't add that image.");

/// A dropped file too large to be an image the pipeline takes.
struct TooLarge {
    qint64 size = 0;
};

// The dropped file's bytes; its size alone when it is beyond what the pipeline accepts, so that
// a huge file is never read whole; or why it could not be read.
std::variant<QByteArray, TooLarge, QString> readDroppedFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return file.errorString();
    // A file of exactly kMaxSourceBytes is still read; one byte more returns only the size.
    if (file.size() > ImagePipeline::kMaxSourceBytes)
        return TooLarge{file.size()};
    QByteArray bytes = file.readAll();
    // readAll cannot report a failure itself and may return only part of the file, so the error
    // state is tested before the bytes count as complete.
    if (file.error() != QFileDevice::NoError)
        return file.errorString();
    return bytes;
}

// A free function, so a failure can be logged even after the editor is gone.
void logImageFailure(const QString &prefix, const std::exception_ptr &error)
{
    EventLog::log(kImageFailed, prefix + errorTypeName(error));
}

// What the user is told about a failure logged with `prefix`.
QString imageFailureToast(const QString &prefix)
{
    if (prefix == u"unsupported ")
        return QStringLiteral("That file isn't an image Orvane can read.");
    if (prefix == u"too-large ")
        return QStringLiteral("That image is too large to add.");
    return kCouldNotAdd;
}

} // namespace

QCoro::Task<void> EditorController::insertImageBytes(QByteArray bytes)
{
    // A call made while another insertion runs returns without queueing its bytes, so callers with
    // several images must wait for each one.
    if (m_addingImage || !m_container)
        co_return;
    const QPointer<EditorController> self(this);
    // The first insertion raises m_imageGen from 0 to 1 and remembers 1; if the member holds
    // another number once the file is written, the insertion was given up meanwhile.
    const int generation = ++m_imageGen;
    setAddingImage(true);
    // Shared between this coroutine and the timer callback, so the end of the insertion knows
    // whether there is a busy toast to take down.
    const auto busyShown = std::make_shared<bool>(false);
    bool errorShown = false;
    std::pair<QString, std::exception_ptr> failure;
    TimerHandle busy = Timers::current().singleShot(kBusyToastDelay, this, [this, busyShown] {
        if (!m_addingImage)
            return;
        showOrvaneToast(QStringLiteral("Adding image…"),
                        {.duration = kBusyToastDuration, .leading = ToastLeading::progressRing});
        *busyShown = true;
    });
    // The copy lives in the coroutine frame, so the callable survives the waits even if the
    // controller is destroyed or given another preparer.
    const PrepareImage prepare = m_prepare;
    try {
        auto preparing = prepare(std::move(bytes));
        const PreparedImage image = co_await preparing;
        const QString id = AttachmentStore::mintId();
        auto writing = AttachmentStore::write(id, image.ext, image.bytes);
        co_await writing;
        // The order matters: with the editor gone, the generation must not be read.
        if (!self || self->m_imageGen != generation) {
            // Discarded meanwhile: nobody will ever own this file.
            auto removing = AttachmentStore::remove(id, image.ext);
            co_await removing;
        } else {
            m_leases.append(StagedAttachment{.bytes = image.bytes.size(), .ext = image.ext, .id = id});
            // Body and selection are read after the waits, so the token goes where the caret is
            // now and text typed during the preparation is kept.
            const TokenInsertion inserted = insertImageToken(m_body, m_selection, attachmentRef(id, image.ext));
            replaceBody(inserted.text, {inserted.caret, inserted.caret});
            Q_EMIT focusBodyRequested();
            syncDraft();
        }
    } catch (const UnsupportedImageException &) {
        failure = {QStringLiteral("unsupported "), std::current_exception()};
    } catch (const ImageTooLargeException &) {
        failure = {QStringLiteral("too-large "), std::current_exception()};
    } catch (const std::exception &) {
        failure = {QStringLiteral("error "), std::current_exception()};
    }
    // The stored exception pointer keeps the error alive past its handler. The log entry is
    // written in any case, the toast only while the editor exists.
    if (failure.second) {
        logImageFailure(failure.first, failure.second);
        if (self) {
            showOrvaneToast(imageFailureToast(failure.first));
            errorShown = true;
        }
    }
    // Work that ends within the 300 ms delay never shows the busy toast.
    busy.cancel();
    // Hiding after an error toast would remove the message just shown. This runs without the
    // editor too, or its progress toast would be left behind.
    if (*busyShown && !errorShown)
        hideOrvaneToast();
    // Also reached after a failure or a discarded result; a flag left set would turn away later
    // insertions.
    if (self)
        setAddingImage(false);
}

// For callers that know the editor still exists; insertImageBytes logs and shows its toast
// separately because it may outlive the editor.
void EditorController::imageFailed(const QString &prefix, const std::exception_ptr &error)
{
    logImageFailure(prefix, error);
    showOrvaneToast(imageFailureToast(prefix));
}

void EditorController::dropUrls(const QList<QUrl> &urls)
{
    setDropHover(false);
    QStringList paths;
    for (const QUrl &url : urls) {
        // Only files of this machine; an address dragged from a browser is not a file to read.
        if (url.isLocalFile())
            paths.append(url.toLocalFile());
    }
    // An empty list is passed on as well, since handleDrop answers it with the hint to drop an
    // image file.
    runDetached(handleDrop(paths));
}

// Takes the paths by value because the coroutine outlives the caller's list.
QCoro::Task<void> EditorController::handleDrop(QStringList paths)
{
    const QPointer<EditorController> self(this);
    bool accepted = false;
    for (const QString &path : paths) {
        if (!acceptedImageExtensions().contains(dropExtensionOf(path)))
            continue;
        // Set before reading, so an image that fails shows only its own error. Dropping a text
        // file with one accepted image adds the image and skips the other silently; the hint
        // appears only if no path qualified.
        accepted = true;
        auto reading = QtConcurrent::run(readDroppedFile, path);
        std::variant<QByteArray, TooLarge, QString> read = co_await reading;
        if (!self)
            co_return;
        if (const auto *tooLarge = std::get_if<TooLarge>(&read)) {
            imageFailed(QStringLiteral("too-large "),
                        std::make_exception_ptr(ImageTooLargeException(
                            QStringLiteral("The file has %1 bytes.").arg(tooLarge->size))));
            continue;
        }
        if (const auto *failure = std::get_if<QString>(&read)) {
            imageFailed(QStringLiteral("drop-read "), std::make_exception_ptr(ImageReadException(*failure)));
            continue;
        }
        auto inserting = insertImageBytes(std::get<QByteArray>(std::move(read)));
        // Waiting here keeps the drop order and lets m_addingImage clear before the next file,
        // which would otherwise be turned away.
        co_await inserting;
        if (!self)
            co_return;
    }
    if (!accepted)
        showOrvaneToast(QStringLiteral("Drop an image file to add it."));
}

bool EditorController::pasteIntoBody()
{
    // Text wins over an image: a copied web page carries both, and its text is what was meant.
    const QString text = qGuiApp ? QGuiApplication::clipboard()->text() : QString();
    if (!text.isEmpty())
        return true;
    runDetached(pasteFromClipboard());
    return false;
}

// Stays silent when there is no image, unlike pasteClipboardImage, which serves the menu entry and
// tells the user.
QCoro::Task<void> EditorController::pasteFromClipboard()
{
    const QPointer<EditorController> self(this);
    auto reading = ImageSources::clipboardImage();
    std::optional<QByteArray> bytes = co_await reading;
    if (!bytes || !self)
        co_return;
    auto inserting = insertImageBytes(std::move(*bytes));
    co_await inserting;
}

QCoro::Task<void> EditorController::pasteClipboardImage()
{
    const QPointer<EditorController> self(this);
    auto reading = ImageSources::clipboardImage();
    std::optional<QByteArray> bytes = co_await reading;
    if (!self)
        co_return;
    if (!bytes) {
        // The clipboard may have changed since the probe that offered the entry, so the stale flag
        // is corrected.
        setClipboardHasImage(false);
        showOrvaneToast(QStringLiteral("No image on the clipboard."));
        co_return;
    }
    auto inserting = insertImageBytes(std::move(*bytes));
    co_await inserting;
}

void EditorController::probeClipboard()
{
    runDetached(probeClipboardTask());
}

// probeClipboard runs this detached, while showBodyMenu waits for it and then reads the flag it
// set.
QCoro::Task<void> EditorController::probeClipboardTask()
{
    const QPointer<EditorController> self(this);
    auto asking = ImageSources::clipboardHasImage();
    const bool hasImage = co_await asking;
    if (self)
        setClipboardHasImage(hasImage);
}

void EditorController::insertImage()
{
    // Checked before the picker opens, because insertImageBytes would refuse the chosen image
    // anyway.
    if (m_addingImage)
        return;
    runDetached(pickImage());
}

QCoro::Task<void> EditorController::pickImage()
{
    if (!m_container)
        co_return;
    const QPointer<EditorController> self(this);
    // Holding the shared pointer keeps the prompts alive while the picker, which gets them by
    // reference, is open.
    const std::shared_ptr<Prompts> prompts = m_container->read(promptsProvider);
    std::optional<QByteArray> bytes;
    try {
        auto picking = ImageSources::pick(*prompts);
        bytes = co_await picking;
    } catch (const ImageReadException &) {
        // A file that cannot be read counts as no image; the log keeps why.
        EventLog::log(kImageFailed, QStringLiteral("pick-read ") + errorTypeName(std::current_exception()));
    }
    if (!bytes || !self)
        co_return;
    auto inserting = insertImageBytes(std::move(*bytes));
    co_await inserting;
}

void EditorController::openBodyMenu(QQuickItem *anchor, QPointF position, bool canPaste)
{
    runDetached(showBodyMenu(anchor, position, canPaste));
}

QCoro::Task<void> EditorController::showBodyMenu(QPointer<QQuickItem> anchor, QPointF position, bool canPaste)
{
    if (!m_container)
        co_return;
    const QPointer<EditorController> self(this);
    // The menu is made with the probe's answer, so the image entry is there when it opens.
    auto probing = probeClipboardTask();
    co_await probing;
    // The item the menu is anchored to can be destroyed during the probe, independently of the
    // controller.
    if (!self || !anchor)
        co_return;
    // Selection and body are read after the probe and so are current; canPaste is still the value
    // passed when the menu was requested.
    const QList<BodyMenuItem> items = bodyMenuItems(m_selection.start != m_selection.end, canPaste,
                                                    !m_body.isEmpty(), m_clipboardHasImage);
    if (items.isEmpty())
        co_return;
    SheetMenuPrompt menu{.anchor = anchor, .position = position};
    for (const BodyMenuItem item : items) {
        // The entry holds the guarded pointer, so a tap after the editor has gone does nothing.
        menu.items.append(SheetMenuItem{.label = bodyMenuLabel(item, items), .onTap = [self, item] {
                                            if (self)
                                                self->runBodyMenuItem(item);
                                        }});
    }
    const std::shared_ptr<Prompts> prompts = m_container->read(promptsProvider);
    auto showing = prompts->sheetMenu(std::move(menu));
    co_await showing;
}

// The text commands go back to the field, which runs them itself; only pasting an image is the
// controller's own work.
void EditorController::runBodyMenuItem(BodyMenuItem item)
{
    switch (item) {
    case BodyMenuItem::cut:
        Q_EMIT bodyCommandRequested(QStringLiteral("cut"));
        return;
    case BodyMenuItem::copy:
        Q_EMIT bodyCommandRequested(QStringLiteral("copy"));
        return;
    case BodyMenuItem::paste:
        Q_EMIT bodyCommandRequested(QStringLiteral("paste"));
        return;
    case BodyMenuItem::pasteImage:
        runDetached(pasteClipboardImage());
        return;
    case BodyMenuItem::selectAll:
        Q_EMIT bodyCommandRequested(QStringLiteral("selectAll"));
        return;
    }
}

void EditorController::showFormattingHelp()
{
    if (!m_container)
        return;
    QVariantList rows;
    for (const FormattingHelpRow &row : formattingHelpRows())
        rows.append(QVariantMap{{QStringLiteral("syntax"), row.syntax}, {QStringLiteral("meaning"), row.meaning}});
    const std::shared_ptr<Prompts> prompts = m_container->read(promptsProvider);
    runDetached(prompts->sideFlyout(
        {.title = QStringLiteral("FORMATTING"),
         .body = QUrl(QStringLiteral("qrc:/Orvane/features/notes/editor/FormattingHelpBody.qml")),
         .properties = {{QStringLiteral("rows"), rows}}}));
}

} // namespace orvane
