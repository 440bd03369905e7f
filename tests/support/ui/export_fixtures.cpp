/*
 * Shows the two export dialogs and the folder import's progress over the demo library. The dialogs
 * are started detached, and the fixture then waits for the prompt and works on its model, since
 * nothing here awaits the dialog's result. The import scene sets progress numbers on the
 * controller and imports no files.
 */
#include "support/ui/export_fixtures.h"

#include "core/app/run_detached.h"
#include "core/widgets/prompt_service.h"
#include "features/notes/actions/export_actions.h"
#include "features/notes/actions/folder_import_controller.h"
#include "support/sync_wait.h"
#include "support/ui/fixture_steps.h"

#include <QTest>

namespace orvane::test {

namespace {

const QString kFieldNotes = QStringLiteral("field-notes");

// The open export dialog's model once it has entered, or null.
ExportDialogModel *openDialog()
{
    // The returned model is reached through the shown request, so it is for use while the dialog
    // is open.
    auto *request = shownPrompt<ExportDialogRequest>("The export dialog of the fixture never showed");
    return request ? request->model() : nullptr;
}

} // namespace

void exportDialogFixture(UiFixtureContext &context, const UiFixture &demo)
{
    afterDemo(context, demo, [](QmlHarness &ui) {
        ProviderContainer &container = ui.container();
        runDetached(showNotebookExportSheet(container, kFieldNotes));
        ExportDialogModel *dialog = openDialog();
        if (!dialog)
            return;
        // Finds the row by its displayed name, so the order of the notebooks does not matter.
        // `toggle` flips the tick, which relies on "Work" starting unticked.
        for (int row = 0; row < dialog->rowCount(); ++row) {
            if (dialog->data(dialog->index(row), ExportDialogModel::NameRole).toString() == QStringLiteral("Work"))
                dialog->toggle(row);
        }
        dialog->chooseFormat(1);
        // The format control slides its raised segment over; the shot shows where it settles.
        QTest::qWait(500);
    });
}

void exportFolderDialogFixture(UiFixtureContext &context, const UiFixture &demo)
{
    afterDemo(context, demo, [](QmlHarness &ui) {
        runDetached(showFolderExportSheet(
            ui.container(), Folder{.id = QStringLiteral("walks"), .notebookId = kFieldNotes, .name = QStringLiteral("Walks")}));
        // Called for its wait alone; the model is not needed because the dialog is shown as it
        // opens.
        openDialog();
    });
}

void folderImportRunningFixture(UiFixtureContext &context, const UiFixture &demo)
{
    afterDemo(context, demo, [](QmlHarness &ui) {
        FolderImportController &progress = ui.container().notifier(folderImportControllerProvider);
        // Follows the order of a real import: scanning, then a total of 7, then 3 done. With no
        // further call the banner stays at 3 of 7.
        progress.startScanning();
        progress.beginImport(7);
        progress.setDone(3);
    });
}

} // namespace orvane::test
