#pragma once

// Scripted answers to the app's dialogs, menus, flyouts and file pickers. A test queues the
// answers it wants in the order the code under test asks; every question is recorded. A question
// without a queued answer is dismissed (no choice), as when the user presses Escape.
//
//   auto prompts = std::make_shared<FakePrompts>();
//   ProviderContainer container({promptsProvider.overrideWithValue(prompts)});
//   prompts->answerConfirm(true);
//   prompts->chooseMenuItem(u"Delete"_s);
//   ...
//   EXPECT_EQ(prompts->confirms().at(0).confirmLabel, u"Delete"_s);

#include "core/widgets/prompts.h"

#include <QList>
#include <QVariant>

#include <deque>
#include <optional>

namespace orvane::test {

class FakePrompts final : public Prompts
{
public:
    /// The next confirm dialog answers `answer` (none: dismissed).
    void answerConfirm(std::optional<bool> answer);
    /// The next name dialog answers `name` (none: cancelled). The text is trimmed as the dialog
    /// does; a blank text counts as cancelled, since the dialog would not close with it.
    void answerName(std::optional<QString> name);
    /// The next sheet menu chooses the entry labelled `label` (none: closed without a choice).
    void chooseMenuItem(std::optional<QString> label);
    /// The next side flyout closes with `value`.
    void answerFlyout(QVariant value);
    /// The next file dialog answers `path` (none: cancelled).
    void answerFile(std::optional<QString> path);

    QCoro::Task<std::optional<bool>> confirm(ConfirmPrompt prompt) override;
    QCoro::Task<void> info(InfoPrompt prompt) override;
    QCoro::Task<std::optional<QString>> name(NamePrompt prompt) override;
    QCoro::Task<void> sheetMenu(SheetMenuPrompt prompt) override;
    QCoro::Task<QVariant> sideFlyout(SideFlyoutPrompt prompt) override;
    QCoro::Task<std::optional<QString>> fileDialog(FileDialogPrompt prompt) override;

    /// The questions asked, oldest first.
    const QList<ConfirmPrompt> &confirms() const { return m_confirms; }
    const QList<InfoPrompt> &infos() const { return m_infos; }
    const QList<NamePrompt> &names() const { return m_names; }
    const QList<SheetMenuPrompt> &menus() const { return m_menus; }
    const QList<SideFlyoutPrompt> &flyouts() const { return m_flyouts; }
    const QList<FileDialogPrompt> &fileDialogs() const { return m_fileDialogs; }
    /// How many questions found no queued answer.
    int unanswered() const { return m_unanswered; }
    /// Whether every queued answer has been used.
    bool allAnswersUsed() const;

private:
    template<typename T>
    std::optional<T> take(std::deque<T> &queue);

    std::deque<std::optional<bool>> m_confirmAnswers;
    std::deque<std::optional<QString>> m_nameAnswers;
    std::deque<std::optional<QString>> m_menuAnswers;
    std::deque<QVariant> m_flyoutAnswers;
    std::deque<std::optional<QString>> m_fileAnswers;

    QList<ConfirmPrompt> m_confirms;
    QList<InfoPrompt> m_infos;
    QList<NamePrompt> m_names;
    QList<SheetMenuPrompt> m_menus;
    QList<SideFlyoutPrompt> m_flyouts;
    QList<FileDialogPrompt> m_fileDialogs;
    int m_unanswered = 0;
};

} // namespace orvane::test
