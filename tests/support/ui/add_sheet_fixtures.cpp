#include "support/ui/add_sheet_fixtures.h"

#include "core/app/run_detached.h"
#include "core/widgets/add/add_sheet.h"
#include "core/widgets/prompt_service.h"
#include "support/ui/fixture_steps.h"

#include <QTest>

namespace orvane::test {

namespace {

// Opens the library's add sheet over the demo and waits for its entrance; the sheet, or null.
AddSheetController *openSheet(QmlHarness &ui)
{
    runDetached(showAddSheet(ui.container(), nullptr, {.onNewNotebook = [] {}}));
    auto *request = shownPrompt<AddSheetRequest>("The add sheet of the fixture never showed");
    return request ? request->sheet() : nullptr;
}

} // namespace

void addSheetFixture(UiFixtureContext &context, const UiFixture &demo)
{
    afterDemo(context, demo, [](QmlHarness &ui) {
        openSheet(ui);
        ui.settle();
    });
}

void addSheetImportFixture(UiFixtureContext &context, const UiFixture &demo)
{
    afterDemo(context, demo, [](QmlHarness &ui) {
        if (AddSheetController *sheet = openSheet(ui)) {
            sheet->openImport();
            // Let the pages' cross-fade end.
            QTest::qWait(400);
        }
        ui.settle();
    });
}

} // namespace orvane::test
