#pragma once

// Steps the screenshot fixtures share: run the demo library first, and wait for a prompt to finish
// its entrance before the shot is taken.

#include "core/widgets/prompt_service.h"
#include "support/ui/ui_scene.h"

#include <QtGlobal>

#include <functional>

namespace orvane::test {

/// Runs the demo fixture, then `then` once its library is open.
void afterDemo(UiFixtureContext &context, const UiFixture &demo, std::function<void(QmlHarness &)> then);

/// As afterDemo, with the app's own prompts in place of the scene's scripted ones.
void afterDemoWithHostedPrompts(UiFixtureContext &context, const UiFixture &demo,
                                std::function<void(QmlHarness &)> then);

/// Waits up to 5 s until the newest prompt of the prompt host has made its entrance; false, after
/// the warning `warning` when one is given, if it never does.
bool waitForPrompt(const char *warning = nullptr);

/// The newest prompt once it has made its entrance, as a `Request`; null, after the warning
/// `warning`, when none of that kind shows.
template <class Request>
Request *shownPrompt(const char *warning)
{
    auto *request = waitForPrompt() ? qobject_cast<Request *>(PromptService::current()->top()) : nullptr;
    if (!request)
        qWarning("%s", warning);
    return request;
}

} // namespace orvane::test
