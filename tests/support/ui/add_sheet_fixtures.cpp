#include "support/ui/add_sheet_fixtures.h"

#include "core/app/run_detached.h"
#include "core/widgets/add/add_sheet.h"
#include "core/widgets/prompt_service.h"

#include <QTest>

namespace orvane::test {

namespace {

// Opens the library's add sheet over the demo and waits for its entrance; the sheet, or null.
AddSheetController *openSheet(QmlHarness &ui)
{
    runDetached(showAddSheet(ui.container(), nullptr, {.onNewNotebook = [] {}}));
    const bool shown = QTest::qWaitFor(
        [] {
            const PromptService *host = PromptService::current();
            return host && host->count() > 0 && host->allShown();
        },
        5000);
    auto *request = shown ? qobject_cast<AddSheetRequest *>(PromptService::current()->top()) : nullptr;
    if (!request)
        qWarning("The add sheet of the fixture never showed");
    return request ? request->sheet() : nullptr;
}

void afterDemo(UiFixtureContext &context, const UiFixture &demo, std::function<void(QmlHarness &)> then)
{
    demo(context);
    context.afterLoad = [opened = context.afterLoad, then = std::move(then)](QmlHarness &ui) {
        opened(ui);
        then(ui);
    };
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
