/*
 * Opens the merge choice as a prompt and carries the selected answer back to the awaiting caller.
 * confirm() puts the strategy into the reply, and showMergeChoiceDialog() resumes once the reply
 * is done.
 */
#include "features/sync/merge_choice_request.h"

#include "core/widgets/prompt_service.h"
#include "platform/async/completion.h"

namespace orvane {

using namespace Qt::Literals::StringLiterals;

MergeChoiceRequest::MergeChoiceRequest(QObject *parent)
    : PromptRequest(parent)
{
}

QUrl MergeChoiceRequest::view() const
{
    return QUrl(u"qrc:/Orvane/features/sync/MergeChoiceDialog.qml"_s);
}

QString MergeChoiceRequest::title()
{
    return u"Merge your notes?"_s;
}

QString MergeChoiceRequest::message()
{
    return u"This device already has notes, and your account has synced notes too. Choose how to combine them."_s;
}

QString MergeChoiceRequest::confirmLabel()
{
    return u"Confirm"_s;
}

void MergeChoiceRequest::confirm()
{
    // Travels as an int, which showMergeChoiceDialog() casts back to the enum, so the two must
    // change together.
    answer(QVariant::fromValue(int(m_choices.selectedStrategy())));
}

QCoro::Task<std::optional<MergeStrategy>> showMergeChoiceDialog()
{
    PromptService *host = PromptService::current();
    if (!host)
        co_return std::nullopt;
    // Holding the shared reply keeps it alive while the coroutine is suspended, so its value can
    // be read afterwards.
    const std::shared_ptr<PromptReply> reply = host->open(new MergeChoiceRequest());
    auto answered = Completion::wait(reply->done);
    co_await answered;
    // A host that went away answers nothing.
    if (!reply->value.isValid())
        co_return std::nullopt;
    co_return static_cast<MergeStrategy>(reply->value.toInt());
}

} // namespace orvane
