/*
 * Chains further steps onto a scene's load hook and polls the prompt host until its prompts have
 * settled.
 */
#include "support/ui/fixture_steps.h"

#include "core/widgets/prompts.h"

#include <QTest>

namespace orvane::test {

void afterDemo(UiFixtureContext &context, const UiFixture &demo, std::function<void(QmlHarness &)> then)
{
    demo(context);
    // The capture copies the hook that the demo has just set, before the assignment replaces it,
    // so the demo has to run first.
    context.afterLoad = [opened = context.afterLoad, then = std::move(then)](QmlHarness &ui) {
        opened(ui);
        then(ui);
    };
}

void afterDemoWithHostedPrompts(UiFixtureContext &context, const UiFixture &demo,
                                std::function<void(QmlHarness &)> then)
{
    afterDemo(context, demo, std::move(then));
    context.overrides.push_back(promptsProvider.overrideWithValue(makeHostedPrompts()));
}

bool waitForPrompt(const char *warning)
{
    const bool shown = QTest::qWaitFor(
        [] {
            // Looked up again on each poll, so a host that appears during the wait is found.
            const PromptService *host = PromptService::current();
            return host && host->count() > 0 && host->allShown();
        },
        5000);
    if (!shown && warning)
        qWarning("%s", warning);
    return shown;
}

} // namespace orvane::test
