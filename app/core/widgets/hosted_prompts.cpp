/*
 * Turns each question into a request object, opens it on the current prompt host and suspends the
 * caller until the reply is done. The answer travels as a QVariant, and an invalid one stands for
 * a dismissed question, which the methods with an optional result turn into nullopt.
 */
#include "core/widgets/hosted_prompts.h"

#include "core/widgets/dialog_request.h"
#include "core/widgets/file_dialog_request.h"
#include "core/widgets/prompt_service.h"
#include "core/widgets/sheet_menu_placement.h"
#include "core/widgets/sheet_menu_request.h"
#include "core/widgets/side_flyout_request.h"

#include <QQuickWindow>

namespace orvane {

namespace {

// Opens `request` on the app-wide host and waits for its answer; dismissed without a host.
QCoro::Task<QVariant> ask(PromptRequest *request)
{
    PromptService *host = PromptService::current();
    if (!host) {
        // With no host to hand the request to, nothing else holds it, so it is deleted here.
        delete request;
        co_return QVariant();
    }
    // The coroutine's frame holds the reply, so its value can still be read after the wait,
    // whatever becomes of the request.
    const std::shared_ptr<PromptReply> reply = host->open(request);
    auto answered = Completion::wait(reply->done);
    co_await answered;
    const QVariant value = reply->value;
    co_return value;
}

// The menu's target in the host's coordinates: at the right-click, else below the anchor. With
// neither (an anchor that has gone), at the middle of the host.
QRectF menuTarget(const PromptService &host, const SheetMenuPrompt &prompt)
{
    QQuickItem *overlay = host.overlay();
    // An explicit position wins over an anchor. It is given in scene coordinates and used unmapped
    // when the host has no overlay.
    if (prompt.position) {
        const QPointF point = overlay ? overlay->mapFromScene(*prompt.position) : *prompt.position;
        return SheetMenuPlacement::target({}, point);
    }
    if (prompt.anchor && overlay) {
        const QRectF box = prompt.anchor->mapRectToItem(overlay, prompt.anchor->boundingRect());
        return SheetMenuPlacement::target(box, std::nullopt);
    }
    // An 800 × 600 overlay gives (400, 300); without an overlay the point is (0, 0).
    const QPointF middle = overlay ? QPointF(overlay->width() / 2, overlay->height() / 2) : QPointF();
    return SheetMenuPlacement::target({}, middle);
}

} // namespace

std::shared_ptr<Prompts> makeHostedPrompts()
{
    return std::make_shared<HostedPrompts>();
}

QCoro::Task<std::optional<bool>> HostedPrompts::confirm(ConfirmPrompt prompt)
{
    auto asking = ask(new DialogRequest(prompt));
    const QVariant value = co_await asking;
    // Validity is tested before the conversion because an invalid value would also read as false,
    // mixing up a dismissal with a "no".
    if (!value.isValid())
        co_return std::nullopt;
    co_return value.toBool();
}

QCoro::Task<void> HostedPrompts::info(InfoPrompt prompt)
{
    auto asking = ask(new DialogRequest(prompt));
    co_await asking;
}

QCoro::Task<std::optional<QString>> HostedPrompts::name(NamePrompt prompt)
{
    auto asking = ask(new DialogRequest(prompt));
    const QVariant value = co_await asking;
    // A valid but empty string is passed on as an answer; only an invalid value means there was
    // none.
    if (!value.isValid())
        co_return std::nullopt;
    co_return value.toString();
}

QCoro::Task<void> HostedPrompts::sheetMenu(SheetMenuPrompt prompt)
{
    PromptService *host = PromptService::current();
    // The host is checked here as well as in ask, because menuTarget needs one to work out the
    // target.
    if (!host)
        co_return;
    const QRectF target = menuTarget(*host, prompt);
    auto asking = ask(new SheetMenuRequest(std::move(prompt.items), target));
    co_await asking;
}

QCoro::Task<QVariant> HostedPrompts::sideFlyout(SideFlyoutPrompt prompt)
{
    auto asking = ask(new SideFlyoutRequest(std::move(prompt)));
    const QVariant value = co_await asking;
    co_return value;
}

QCoro::Task<std::optional<QString>> HostedPrompts::fileDialog(FileDialogPrompt prompt)
{
    auto asking = ask(new FileDialogRequest(std::move(prompt)));
    const QVariant value = co_await asking;
    if (!value.isValid())
        co_return std::nullopt;
    co_return value.toString();
}

} // namespace orvane
