#pragma once

// Prompts whose file and folder pickers fail, as a desktop without a portal would; every other
// question goes to the scripted prompts.

#include "core/widgets/prompts.h"
#include "platform/errors/message_exception.h"
#include "support/ui/fake_prompts.h"

#include <memory>

namespace orvane::test {

class FailingFilePrompts final : public Prompts
{
public:
    explicit FailingFilePrompts(std::shared_ptr<FakePrompts> others)
        : m_others(std::move(others))
    {
    }

    QCoro::Task<std::optional<bool>> confirm(ConfirmPrompt prompt) override { return m_others->confirm(std::move(prompt)); }
    QCoro::Task<void> info(InfoPrompt prompt) override { return m_others->info(std::move(prompt)); }
    QCoro::Task<std::optional<QString>> name(NamePrompt prompt) override { return m_others->name(std::move(prompt)); }
    QCoro::Task<void> sheetMenu(SheetMenuPrompt prompt) override { return m_others->sheetMenu(std::move(prompt)); }
    QCoro::Task<QVariant> sideFlyout(SideFlyoutPrompt prompt) override { return m_others->sideFlyout(std::move(prompt)); }
    QCoro::Task<std::optional<QString>> fileDialog(FileDialogPrompt) override
    {
        throw MessageException(QStringLiteral("no file chooser portal"));
        co_return std::nullopt;
    }

private:
    std::shared_ptr<FakePrompts> m_others;
};

} // namespace orvane::test
