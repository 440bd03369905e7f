/*
 * Opens the move dialog over a demo library shaped for the case: one scene adds nested folders to
 * move a note into, the other removes every other notebook so that no target is left. Both change
 * the repository first, refresh the providers, start the dialog detached and then work with its
 * model.
 */
#include "support/ui/move_sheet_fixtures.h"

#include "core/app/run_detached.h"
#include "core/data/note_repository_provider.h"
#include "core/data/notes/note_repository.h"
#include "core/widgets/prompt_service.h"
#include "features/notes/actions/move_sheet.h"
#include "features/notes/providers/notes_refresh.h"
#include "support/sync_wait.h"
#include "support/ui/fixture_steps.h"

#include <QTest>

namespace orvane::test {

namespace {

// The demo's notebook named `name`.
QString notebookNamed(NoteRepository &repository, const QString &name)
{
    for (const Notebook &notebook : syncWait(repository.getNotebooks())) {
        if (notebook.name == name)
            return notebook.id;
    }
    qWarning("The demo library has no notebook %s", qPrintable(name));
    return {};
}

// The open move dialog's model once it has entered, or null.
MoveSheetModel *openSheet()
{
    // Waits for the newest prompt to finish its entrance. A prompt of another kind also gives
    // null, after the warning.
    auto *request = shownPrompt<MoveSheetRequest>("The move dialog of the fixture never showed");
    return request ? request->model() : nullptr;
}

} // namespace

void moveSheetFixture(UiFixtureContext &context, const UiFixture &demo)
{
    afterDemo(context, demo, [](QmlHarness &ui) {
        ProviderContainer &container = ui.container();
        const std::shared_ptr<NoteRepository> repository = syncWait(container.readFuture(noteRepositoryProvider));
        const QString field = notebookNamed(*repository, QStringLiteral("Field notes"));
        // "Walks" has no parent, and its id becomes the parent of the next two folders. The tree
        // therefore has three folders at the top, with "North shore" and "Hills" one level down.
        const QString walks = syncWait(repository->createFolder(field, QStringLiteral("Walks"), std::nullopt));
        syncWait(repository->createFolder(field, QStringLiteral("North shore"), walks));
        syncWait(repository->createFolder(field, QStringLiteral("Hills"), walks));
        syncWait(repository->createFolder(field, QStringLiteral("Birds and plants"), std::nullopt));
        syncWait(repository->createFolder(field, QStringLiteral("Reading list"), std::nullopt));
        refreshNotesContainer(container);
        const std::optional<Note> note = syncWait(repository->getNote(QStringLiteral("prose-1")));
        if (!note) {
            qWarning("The demo library has no prose note");
            return;
        }
        // Detached, so that the steps below can use the dialog while it is still open.
        runDetached(showMoveSheet(container, *note));
        MoveSheetModel *sheet = openSheet();
        if (!sheet)
            return;
        // Activates the first row, then waits for more than one row, since a single row would mean
        // that the folders are not there yet.
        sheet->activate(0);
        if (!QTest::qWaitFor([sheet] { return sheet->rowCount() > 1; }, 5000))
            qWarning("The folders of the fixture never showed");
    });
}

void moveOnlyNotebookFixture(UiFixtureContext &context, const UiFixture &demo)
{
    afterDemo(context, demo, [](QmlHarness &ui) {
        ProviderContainer &container = ui.container();
        const std::shared_ptr<NoteRepository> repository = syncWait(container.readFuture(noteRepositoryProvider));
        const QString field = notebookNamed(*repository, QStringLiteral("Field notes"));
        // Compares ids, so each notebook but this one goes to the Trash, however many the demo
        // has.
        for (const Notebook &other : syncWait(repository->getNotebooks())) {
            if (other.id != field)
                syncWait(repository->trashNotebook(other.id));
        }
        refreshNotesContainer(container);
        runDetached(showNotebookMoveSheet(container, Notebook{.id = field, .name = QStringLiteral("Field notes")}));
        MoveSheetModel *sheet = openSheet();
        // A missing dialog was already reported by openSheet, so it gives no second warning here.
        if (sheet && !QTest::qWaitFor([sheet] { return !sheet->emptyHint().isEmpty(); }, 5000))
            qWarning("The hint of the fixture never showed");
    });
}

} // namespace orvane::test
