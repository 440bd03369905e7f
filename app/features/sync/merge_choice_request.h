#pragma once

// The first-sync merge choice as its view (MergeChoiceDialog.qml) sees it: the texts, the three
// answers and "Confirm". It cannot be dismissed: Escape and the backdrop do nothing, and there
// is no cancel, so it always answers with a MergeStrategy.
//
//   const std::optional<MergeStrategy> choice = co_await showMergeChoiceDialog();
//   // none only when no UiHost exists yet

#include "core/sync/merge_strategy.h"
#include "core/widgets/prompt_request.h"
#include "features/sync/merge_choice_model.h"

#include <QCoroTask>

#include <optional>

namespace orvane {

class MergeChoiceRequest : public PromptRequest
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The merge choice is opened by showMergeChoiceDialog")
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString message READ message CONSTANT)
    Q_PROPERTY(QString confirmLabel READ confirmLabel CONSTANT)
    /// The answers and the selection.
    Q_PROPERTY(orvane::MergeChoiceModel *choices READ choices CONSTANT)

public:
    /// The widest the dialog gets, in logical pixels.
    static constexpr int kMaxWidth = 460;

    explicit MergeChoiceRequest(QObject *parent = nullptr);

    QUrl view() const override;
    static QString title();
    static QString message();
    static QString confirmLabel();
    MergeChoiceModel *choices() { return &m_choices; }

    /// Closes with the selected answer.
    Q_INVOKABLE void confirm();

private:
    MergeChoiceModel m_choices;
};

/// Shows the merge choice on the app-wide UiHost and completes with the confirmed answer; none
/// when there is no host to show it on.
QCoro::Task<std::optional<MergeStrategy>> showMergeChoiceDialog();

} // namespace orvane
