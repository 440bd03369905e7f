#include "core/app/run_detached.h"
#include "core/app/text_scale_controller.h"
#include "core/widgets/hosted_prompts.h"
#include "core/widgets/prompt_service.h"
#include "core/widgets/toast_service.h"
#include "support/fixtures.h"
#include "support/ui/ui_scene.h"

#include <QTest>

namespace orvane::test {

namespace {

// The nine text styles in their families, the colour roles, and a "Saved" toast.
void themeSpecimen(UiFixtureContext &context)
{
    context.view = QUrl::fromLocalFile(fixturePath(QStringLiteral("ui/ThemeSpecimen.qml")));
    context.afterLoad = [](QmlHarness &) { showOrvaneToast(QStringLiteral("Saved"), {.compact = true}); };
}

// The same with the largest text scale stored.
void themeSpecimenLarge(UiFixtureContext &context)
{
    context.preferences->setDouble(QString::fromUtf16(kTextScaleKey), kTextScaleMax);
    themeSpecimen(context);
}

// The app's own prompts, which the fixtures open on the page's UiHost (the scene's provider
// answers with FakePrompts instead).
Prompts &hostedPrompts()
{
    static HostedPrompts prompts;
    return prompts;
}

// The page with three notebook rows and the UiHost; `open` asks once the page is shown, and the
// picture waits for the prompt's entrance to end.
void promptStage(UiFixtureContext &context, std::function<void(QmlHarness &)> open)
{
    context.view = QUrl::fromLocalFile(fixturePath(QStringLiteral("ui/PromptStage.qml")));
    context.afterLoad = [open = std::move(open)](QmlHarness &ui) {
        open(ui);
        const bool shown = QTest::qWaitFor(
            [] {
                const PromptService *host = PromptService::current();
                return host && host->count() > 0 && host->allShown();
            },
            5000);
        if (!shown)
            qWarning("The prompt of the fixture never finished its entrance");
    };
}

// Every icon of the set, and one at each size in use and in each colour.
void icons(UiFixtureContext &context)
{
    context.view = QUrl::fromLocalFile(fixturePath(QStringLiteral("ui/IconGallery.qml")));
}

// The editor's question before unsaved changes are dropped.
void confirmDialog(UiFixtureContext &context)
{
    promptStage(context, [](QmlHarness &) {
        runDetached(hostedPrompts().confirm({.message = QStringLiteral("Your unsaved changes to this note will be lost."),
                                             .confirmLabel = QStringLiteral("Discard"),
                                             .title = QStringLiteral("Discard changes?")}));
    });
}

// A notebook's menu, opened from its 600-wide row.
void sheetMenu(UiFixtureContext &context)
{
    promptStage(context, [](QmlHarness &ui) {
        QList<SheetMenuItem> items{
            {.icon = QStringLiteral("pen"), .label = QStringLiteral("Rename")},
            {.icon = QStringLiteral("copy"), .label = QStringLiteral("Duplicate")},
            {.icon = QStringLiteral("move"), .label = QStringLiteral("Move to folder…")},
            {.icon = QStringLiteral("file"), .label = QStringLiteral("Export…")},
            {.icon = QStringLiteral("trash"), .label = QStringLiteral("Delete notebook"), .destructive = true},
        };
        runDetached(hostedPrompts().sheetMenu({.items = items, .anchor = ui.find(QStringLiteral("row0"))}));
    });
}

// A menu with the marks of a choice: a trailing icon on the current sort, a selected dot, and
// entries with a second line, opened from a row's menu button.
void sheetMenuMarks(UiFixtureContext &context)
{
    promptStage(context, [](QmlHarness &ui) {
        QList<SheetMenuItem> items{
            {.label = QStringLiteral("Date created"), .selected = true, .trailingIcon = QStringLiteral("arrowDown")},
            {.label = QStringLiteral("Last modified")},
            {.icon = QStringLiteral("layers"), .label = QStringLiteral("Gemma 3 1B"), .selected = true,
             .subtitle = QStringLiteral("529 MB · installed")},
            {.icon = QStringLiteral("download"), .label = QStringLiteral("Gemma 3n E2B"),
             .subtitle = QStringLiteral("3.1 GB")},
        };
        runDetached(hostedPrompts().sheetMenu({.items = items, .anchor = ui.find(QStringLiteral("rowMenu0"))}));
    });
}

// A side flyout of figures with a copy action in its header.
void sideFlyout(UiFixtureContext &context)
{
    promptStage(context, [](QmlHarness &) {
        const QVariantList rows{
            QVariantList{QStringLiteral("Speech model"), QStringLiteral("Whisper base")},
            QVariantList{QStringLiteral("Audio"), QStringLiteral("2:41")},
            QVariantList{QStringLiteral("Segments"), QStringLiteral("9")},
            QVariantList{QStringLiteral("Transcription"), QStringLiteral("14.2 s")},
            QVariantList{QStringLiteral("Structuring"), QStringLiteral("6.8 s")},
            QVariantList{QStringLiteral("Total"), QStringLiteral("23.9 s")},
        };
        runDetached(hostedPrompts().sideFlyout(
            {.title = QStringLiteral("CAPTURE STATS"),
             .body = QUrl::fromLocalFile(fixturePath(QStringLiteral("ui/FlyoutStatsBody.qml"))),
             .properties = {{QStringLiteral("rows"), rows}},
             .actions = QUrl::fromLocalFile(fixturePath(QStringLiteral("ui/FlyoutCopyAction.qml")))}));
    });
}

// The segmented control, the search pill, the placeholder views, a top fade, a lifted row and
// the paper grain.
void smallControls(UiFixtureContext &context)
{
    context.view = QUrl::fromLocalFile(fixturePath(QStringLiteral("ui/SmallControlsGallery.qml")));
}

} // namespace

const std::map<QString, UiFixture> &uiFixtures()
{
    static const std::map<QString, UiFixture> fixtures{
        {QStringLiteral("theme-specimen"), themeSpecimen},
        {QStringLiteral("icons"), icons},
        {QStringLiteral("confirm-dialog"), confirmDialog},
        {QStringLiteral("sheet-menu"), sheetMenu},
        {QStringLiteral("sheet-menu-marks"), sheetMenuMarks},
        {QStringLiteral("side-flyout"), sideFlyout},
        {QStringLiteral("small-controls"), smallControls},
        {QStringLiteral("theme-specimen-large"), themeSpecimenLarge},
    };
    return fixtures;
}

} // namespace orvane::test
