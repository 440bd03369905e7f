/*
 * Runs the dialog as a coroutine that waits for a reply. showFindReplaceDialog opens a request,
 * which owns the model that the view edits; the model's submitted signal becomes the request's
 * answer, and the waiting coroutine turns that into a result.
 */
#include "features/notes/find_replace_dialog.h"

#include "core/widgets/prompt_service.h"

#include <QUrl>
#include <QVariantMap>

namespace orvane {

FindReplaceModel::FindReplaceModel(MatchCounter counter, QObject *parent)
    : QObject(parent)
    , m_counter(std::move(counter))
{
}

void FindReplaceModel::setFindText(const QString &text)
{
    if (m_find == text)
        return;
    m_find = text;
    Q_EMIT findTextChanged();
    // An empty field has nothing to replace, whatever the counter makes of it.
    const int count = m_counter && !text.isEmpty() ? m_counter(text) : 0;
    // Set after findTextChanged has gone out, so a slot on that signal still reads the old count;
    // countChanged marks the new one.
    m_count = count;
    // The count line follows the field even when the number stays the same.
    Q_EMIT countChanged();
}

void FindReplaceModel::setReplaceText(const QString &text)
{
    if (m_replace == text)
        return;
    m_replace = text;
    Q_EMIT replaceTextChanged();
}

QString FindReplaceModel::countLine() const
{
    // Tested first, because an empty field also has a count of 0 and would otherwise read "No
    // matches".
    if (m_find.isEmpty())
        return QString();
    if (m_count == 0)
        return QStringLiteral("No matches");
    return QStringLiteral("%1 %2").arg(m_count).arg(m_count == 1 ? QStringLiteral("match") : QStringLiteral("matches"));
}

QString FindReplaceModel::confirmLabel() const
{
    return m_count < 1 ? QStringLiteral("Replace") : QStringLiteral("Replace %1").arg(m_count);
}

void FindReplaceModel::submit()
{
    // Needed besides the disabled button, since Enter in the field calls this too.
    if (m_count < 1)
        return;
    Q_EMIT submitted();
}

FindReplaceRequest::FindReplaceRequest(MatchCounter counter, QObject *parent)
    : PromptRequest(parent)
    , m_model(new FindReplaceModel(std::move(counter), this))
{
    // The keys "find" and "replace" must match those showFindReplaceDialog reads back.
    connect(m_model, &FindReplaceModel::submitted, this, [this] {
        answer(QVariantMap{{QStringLiteral("find"), m_model->findText()},
                           {QStringLiteral("replace"), m_model->replaceText()}});
    });
}

QUrl FindReplaceRequest::view() const
{
    return QUrl(QStringLiteral("qrc:/Orvane/features/notes/FindReplaceDialog.qml"));
}

void FindReplaceRequest::cancel()
{
    dismiss();
}

QCoro::Task<std::optional<FindReplaceResult>> showFindReplaceDialog(MatchCounter counter)
{
    PromptService *host = PromptService::current();
    if (!host)
        co_return std::nullopt;
    const std::shared_ptr<PromptReply> reply = host->open(new FindReplaceRequest(std::move(counter)));
    auto closing = Completion::wait(reply->done);
    co_await closing;
    // An invalid value means the dialog closed without an answer; empty texts would still arrive
    // in a valid map.
    if (!reply->value.isValid())
        co_return std::nullopt;
    const QVariantMap texts = reply->value.toMap();
    co_return FindReplaceResult{texts.value(QStringLiteral("find")).toString(),
                                texts.value(QStringLiteral("replace")).toString()};
}

} // namespace orvane
