/*
 * Answers prompts from queues that a test fills beforehand, one queue for each kind of prompt that
 * has an answer. The answer methods push to the back; the prompt coroutines record their question
 * first and then take the front entry. The kinds keep no common order, so a queued name cannot
 * serve a confirm dialog. Prompts that find their queue empty share one counter and resolve to no
 * choice.
 */
#include "support/ui/fake_prompts.h"

#include "platform/text/trim.h"

#include <gtest/gtest.h>

namespace orvane::test {

// The outer optional tells an empty queue from a queued answer that is itself empty: a queued
// nullopt comes back engaged and leaves m_unanswered as it is.
template<typename T>
std::optional<T> FakePrompts::take(std::deque<T> &queue)
{
    if (queue.empty()) {
        ++m_unanswered;
        return std::nullopt;
    }
    T answer = std::move(queue.front());
    queue.pop_front();
    return answer;
}

void FakePrompts::answerConfirm(std::optional<bool> answer)
{
    m_confirmAnswers.push_back(answer);
}

void FakePrompts::answerName(std::optional<QString> name)
{
    m_nameAnswers.push_back(std::move(name));
}

void FakePrompts::chooseMenuItem(std::optional<QString> label)
{
    m_menuAnswers.push_back(std::move(label));
}

void FakePrompts::answerFlyout(QVariant value)
{
    m_flyoutAnswers.push_back(std::move(value));
}

void FakePrompts::answerFile(std::optional<QString> path)
{
    m_fileAnswers.push_back(std::move(path));
}

bool FakePrompts::allAnswersUsed() const
{
    return m_confirmAnswers.empty() && m_nameAnswers.empty() && m_menuAnswers.empty() && m_flyoutAnswers.empty()
        && m_fileAnswers.empty();
}

QCoro::Task<std::optional<bool>> FakePrompts::confirm(ConfirmPrompt prompt)
{
    m_confirms.append(std::move(prompt));
    // Flattens both optionals, so the caller sees a queued dismissal and a missing answer alike;
    // only unanswered() tells them apart.
    co_return take(m_confirmAnswers).value_or(std::nullopt);
}

QCoro::Task<void> FakePrompts::info(InfoPrompt prompt)
{
    m_infos.append(std::move(prompt));
    co_return;
}

QCoro::Task<std::optional<QString>> FakePrompts::name(NamePrompt prompt)
{
    m_names.append(std::move(prompt));
    const std::optional<QString> answer = take(m_nameAnswers).value_or(std::nullopt);
    if (!answer)
        co_return std::nullopt;
    const QString trimmed = trimWs(*answer);
    if (trimmed.isEmpty())
        co_return std::nullopt;
    co_return trimmed;
}

QCoro::Task<void> FakePrompts::sheetMenu(SheetMenuPrompt prompt)
{
    // Copied, not moved, because the loop below still reads the items.
    m_menus.append(prompt);
    const std::optional<QString> label = take(m_menuAnswers).value_or(std::nullopt);
    if (!label)
        co_return;
    for (const SheetMenuItem &item : prompt.items) {
        // The first entry with the label wins, and its action runs before this task completes.
        if (item.label == *label) {
            // The menu has closed by now; the entry's action runs after it.
            if (item.onTap)
                item.onTap();
            co_return;
        }
    }
    ADD_FAILURE() << "The menu has no entry " << label->toStdString();
}

QCoro::Task<QVariant> FakePrompts::sideFlyout(SideFlyoutPrompt prompt)
{
    m_flyouts.append(std::move(prompt));
    co_return take(m_flyoutAnswers).value_or(QVariant());
}

QCoro::Task<std::optional<QString>> FakePrompts::fileDialog(FileDialogPrompt prompt)
{
    m_fileDialogs.append(std::move(prompt));
    co_return take(m_fileAnswers).value_or(std::nullopt);
}

} // namespace orvane::test
