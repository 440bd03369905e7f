/*
 * Takes a note id through to a finished print: it reads the note, gathers names, theme and images,
 * hands them to runPrintJob and turns a failure code into a toast. printNote is the way in and
 * admits one request at a time through a flag held for the life of its coroutine; printNoteNow
 * does the steps in order. The note can be deleted and the asking view destroyed during the waits
 * in between. So the theme is read before the first wait, the view is checked again before a
 * question is asked, and the job gets a callback that looks the note up again.
 */
#include "core/print/print_note.h"

#include "core/app/theme_mode_controller.h"
#include "core/data/attachments/attachment_refs.h"
#include "core/data/note_repository_provider.h"
#include "core/print/attachment_sources.h"
#include "core/print/note_print_html.h"
#include "core/print/print_job.h"
#include "core/theme/orvane_theme.h"
#include "core/widgets/document/document_rows.h"
#include "core/widgets/toast_service.h"
#include "features/notes/providers/note_read_providers.h"
#include "platform/channels/messenger_provider.h"
#include "platform/text/trim.h"

#include <QPointer>
#include <QQmlEngine>

#include <memory>
#include <optional>

namespace orvane {

namespace {

// One flag for the whole process and no lock around it, so printNote and printInProgress have to
// be called on the same thread.
bool g_printing = false;

// Clears the print flag however the print ends.
struct PrintFlag {
    PrintFlag() { g_printing = true; }
    ~PrintFlag() { g_printing = false; }
    // A copy would clear the flag in its own destructor while the print it was copied from still
    // runs.
    PrintFlag(const PrintFlag &) = delete;
    PrintFlag &operator=(const PrintFlag &) = delete;
};

// The theme the asking view shows: its engine's theme, which also knows the desktop's preference
// when the mode follows the system; without an engine, the stored mode.
bool themeIsDark(ProviderContainer &container, QObject *view)
{
    if (QQmlEngine *engine = view ? qmlEngine(view) : nullptr) {
        // qmlTypeId gives a negative number when the type is not registered; the stored mode then
        // decides, as it does without an engine.
        const int type = qmlTypeId("Orvane", 1, 0, "OrvaneTheme");
        if (auto *theme = type >= 0 ? engine->singletonInstance<OrvaneTheme *>(type) : nullptr)
            return theme->dark();
    }
    // Only an explicit dark mode counts here; a stored mode that follows the system prints light.
    return container.read(themeModeProvider) == ThemeMode::dark;
}

// Missing and empty names are dropped before joining, so no separator is left hanging: "Work" and
// "Plans" give "Work · Plans", a missing notebook and "Plans" give just "Plans", and two missing
// names give an empty string.
QString kickerOf(const std::optional<QString> &notebook, const std::optional<QString> &folder)
{
    QStringList parts;
    for (const std::optional<QString> &name : {notebook, folder}) {
        if (name && !name->isEmpty())
            parts.append(*name);
    }
    return parts.join(QStringLiteral(" · "));
}

// The names above the title; the page prints without them rather than not at all.
QCoro::Task<QString> readKicker(ProviderContainer &container, Note note)
{
    // Declared outside the try so that a notebook name already read survives when the folder
    // listing fails.
    std::optional<QString> notebook;
    std::optional<QString> folder;
    try {
        auto naming = container.readFuture(notebookNameProvider(note.notebookId));
        notebook = co_await std::move(naming);
        if (note.folderId) {
            auto listing = container.readFuture(foldersProvider(note.notebookId));
            const QList<Folder> folders = co_await std::move(listing);
            for (const Folder &candidate : folders) {
                if (candidate.id == *note.folderId)
                    folder = candidate.name;
            }
        }
    } catch (...) {
    }
    co_return kickerOf(notebook, folder);
}

QCoro::Task<void> printNoteNow(ProviderContainer &container, QString noteId, QObject *view)
{
    // After the first co_await `view` may dangle; from then on only this guarded pointer can tell
    // whether it still exists.
    const QPointer<QObject> asking(view);
    const bool dark = themeIsDark(container, view);

    auto opening = container.readFuture(noteRepositoryProvider);
    const std::shared_ptr<NoteRepository> repository = co_await std::move(opening);
    auto reading = repository->getNote(noteId);
    const std::optional<Note> note = co_await std::move(reading);
    if (!note || note->blocks.isEmpty())
        co_return;

    auto naming = readKicker(container, *note);
    const QString kicker = co_await std::move(naming);
    const PrintableNote printable{.kicker = kicker,
                                  .title = note->title,
                                  .meta = note->dateLabel,
                                  .summary = note->summary,
                                  .blocks = note->blocks,
                                  .dropCap = allowsDropCap(*note)};

    const QStringList images = collectPrintImages(printable.blocks);
    QList<AttachmentKey> refs;
    QStringList remote;
    for (const QString &source : images) {
        // Whatever does not parse as an attachment reference counts as remote, whatever its
        // scheme, and keeps its place in the order.
        if (const std::optional<AttachmentKey> ref = parseAttachmentRef(source))
            refs.append(*ref);
        else
            remote.append(source);
    }
    auto resolving = attachmentSourcesForRefs(refs);
    const AttachmentSources found = co_await std::move(resolving);
    if (found.missing > 0) {
        // Only the question needs the view: with nothing missing, the print goes on even after the
        // view is gone.
        if (!asking)
            co_return;
        auto confirming = confirmMissingAttachments(container, found.missing, QStringLiteral("printout"),
                                                    QStringLiteral("Print anyway"));
        const bool goOn = co_await std::move(confirming);
        if (!goOn)
            co_return;
    }

    const QString jobName = trimWs(note->title).isEmpty() ? QStringLiteral("Orvane note") : note->title;
    // The captures live in this function object and not in the frame of the coroutine it starts,
    // so the object must outlive each task it returns. runPrintJob takes it by value and so holds
    // its own copy while it waits.
    const PrintStillExists stillExists = [repository, noteId]() -> QCoro::Task<bool> {
        auto again = repository->getNote(noteId);
        const std::optional<Note> current = co_await std::move(again);
        co_return current.has_value();
    };
    auto printing = runPrintJob(printable, found.sources, dark, jobName, remote, stillExists,
                                container.read(binaryMessengerProvider));
    const std::optional<QString> failure = co_await std::move(printing);
    // An aborted job means the note was deleted meanwhile, which needs no message.
    if (!failure || *failure == u"aborted")
        co_return;
    if (*failure == u"unavailable")
        showOrvaneToast(QStringLiteral("Printing needs the Qt WebEngine runtime."));
    else if (*failure == u"busy")
        showOrvaneToast(QStringLiteral("A print is already open."));
    else
        showOrvaneToast(QStringLiteral("Couldn't prepare this note for printing."));
}

} // namespace

bool printInProgress()
{
    return g_printing;
}

QCoro::Task<void> printNote(ProviderContainer &container, QString noteId, QObject *view)
{
    if (g_printing)
        co_return;
    // No co_await stands between the test above and this line, so a second request on the same
    // thread cannot slip in. The flag stays set through the missing-attachments question and until
    // the job has returned.
    const PrintFlag flag;
    auto printing = printNoteNow(container, noteId, view);
    co_await std::move(printing);
}

} // namespace orvane
