/*
 * Answers each question at once as dismissed and shows nothing: the optionals come back empty and
 * the flyout's QVariant invalid, so a caller testing for true or for a value does nothing.
 */
#include "core/widgets/prompts.h"

namespace orvane {

QCoro::Task<std::optional<bool>> DismissingPrompts::confirm(ConfirmPrompt)
{
    co_return std::nullopt;
}

QCoro::Task<void> DismissingPrompts::info(InfoPrompt)
{
    co_return;
}

QCoro::Task<std::optional<QString>> DismissingPrompts::name(NamePrompt)
{
    co_return std::nullopt;
}

QCoro::Task<void> DismissingPrompts::sheetMenu(SheetMenuPrompt)
{
    co_return;
}

QCoro::Task<QVariant> DismissingPrompts::sideFlyout(SideFlyoutPrompt)
{
    co_return QVariant();
}

QCoro::Task<std::optional<QString>> DismissingPrompts::fileDialog(FileDialogPrompt)
{
    co_return std::nullopt;
}

} // namespace orvane
