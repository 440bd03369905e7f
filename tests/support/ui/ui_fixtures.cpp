#include "core/app/text_scale_controller.h"
#include "core/widgets/toast_service.h"
#include "support/fixtures.h"
#include "support/ui/ui_scene.h"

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

} // namespace

const std::map<QString, UiFixture> &uiFixtures()
{
    static const std::map<QString, UiFixture> fixtures{
        {QStringLiteral("theme-specimen"), themeSpecimen},
        {QStringLiteral("theme-specimen-large"), themeSpecimenLarge},
    };
    return fixtures;
}

} // namespace orvane::test
