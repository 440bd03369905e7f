/*
 * Puts the add sheet and the notebook picker on the current PromptService and waits for the user
 * to finish with them. Each show function creates a request, opens it on the host and suspends
 * until the reply's `done` completes, while the request's own methods turn what happens in its
 * view into an answer. Without a host both return at once, the picker with no choice.
 */
#include "core/widgets/add/add_sheet.h"

#include "core/widgets/prompt_service.h"

#include <QUrl>
#include <QVariantMap>

namespace orvane {

// The controller is created as a child of this request, so its close callback can capture `this`.
AddSheetRequest::AddSheetRequest(ProviderContainer &container, QObject *opener, AddSheetOptions options,
                                 QObject *parent)
    : PromptRequest(parent)
{
    // An entry's action runs once the sheet has gone, so nothing it opens lands under the sheet.
    m_sheet = new AddSheetController(
        container, opener, std::move(options), [this](std::function<void()> then) { answer(true, std::move(then)); },
        this);
}

QUrl AddSheetRequest::view() const
{
    return QUrl(QStringLiteral("qrc:/Orvane/core/widgets/add/AddSheet.qml"));
}

void AddSheetRequest::requestClose()
{
    // False means the controller only went back a page, so the sheet must stay open.
    if (m_sheet->requestClose())
        dismiss();
}

QCoro::Task<void> showAddSheet(ProviderContainer &container, QObject *opener, AddSheetOptions options)
{
    PromptService *host = PromptService::current();
    if (!host)
        co_return;
    const std::shared_ptr<PromptReply> reply =
        host->open(new AddSheetRequest(container, opener, std::move(options)));
    auto closing = Completion::wait(reply->done);
    co_await closing;
}

NotebookPickerRequest::NotebookPickerRequest(QList<Notebook> notebooks, QObject *parent)
    : PromptRequest(parent)
    , m_notebooks(std::move(notebooks))
{
}

QUrl NotebookPickerRequest::view() const
{
    return QUrl(QStringLiteral("qrc:/Orvane/core/widgets/add/NotebookPicker.qml"));
}

QVariantList NotebookPickerRequest::notebooks() const
{
    QVariantList rows;
    for (const Notebook &notebook : m_notebooks)
        rows.append(QVariantMap{{QStringLiteral("id"), notebook.id}, {QStringLiteral("name"), notebook.name}});
    return rows;
}

void NotebookPickerRequest::pick(const QString &id)
{
    answer(id);
}

QCoro::Task<std::optional<QString>> showNotebookPicker(ProviderContainer &, QList<Notebook> notebooks)
{
    PromptService *host = PromptService::current();
    if (!host)
        co_return std::nullopt;
    const std::shared_ptr<PromptReply> reply = host->open(new NotebookPickerRequest(std::move(notebooks)));
    auto closing = Completion::wait(reply->done);
    co_await closing;
    // pick() answers with an id; a reply that carries no valid value counts as no choice.
    if (!reply->value.isValid())
        co_return std::nullopt;
    co_return reply->value.toString();
}

} // namespace orvane
