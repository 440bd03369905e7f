#pragma once

// The Prompts of the app: each question opens its view on the app-wide UiHost and completes
// when that view has gone. Without a UiHost (before the frame exists) every question is
// answered as dismissed at once.

#include "core/widgets/prompts.h"

namespace orvane {

class HostedPrompts final : public Prompts
{
public:
    QCoro::Task<std::optional<bool>> confirm(ConfirmPrompt prompt) override;
    QCoro::Task<void> info(InfoPrompt prompt) override;
    QCoro::Task<std::optional<QString>> name(NamePrompt prompt) override;
    QCoro::Task<void> sheetMenu(SheetMenuPrompt prompt) override;
    QCoro::Task<QVariant> sideFlyout(SideFlyoutPrompt prompt) override;
    QCoro::Task<std::optional<QString>> fileDialog(FileDialogPrompt prompt) override;
};

} // namespace orvane
