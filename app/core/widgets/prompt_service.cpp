/*
 * Keeps the open prompts as rows of a list model and hands each answer back to its waiting caller.
 * Opening appends a row and returns the shared reply; when the view reports its end, the row is
 * removed, the reply is queued and the request is deleted. The reply is shared, so it outlasts
 * both the request and the host.
 */
#include "core/widgets/prompt_service.h"

#include <QCoreApplication>

#include <algorithm>
#include <utility>

namespace orvane {

namespace {

// A QPointer clears itself when its object is destroyed, so a dead host reads as null.
QPointer<PromptService> &currentHost()
{
    static QPointer<PromptService> host;
    return host;
}

} // namespace

void answerLater(std::shared_ptr<PromptReply> reply)
{
    // Queued on the application object: neither the view nor the host need outlive it.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [reply = std::move(reply)] {
            // The action is moved out before it runs, so it cannot run twice, and what it captured
            // is released before the wait completes.
            if (auto action = std::exchange(reply->action, {}))
                action();
            reply->done->complete();
        },
        Qt::QueuedConnection);
}

PromptService::PromptService(QObject *parent)
    : QAbstractListModel(parent)
{
}

PromptService::~PromptService()
{
    // A newer host may have taken over, and it must stay current when an older one goes away.
    if (currentHost() == this)
        currentHost() = nullptr;
    // Nobody is left to show them: the open prompts answer what they have, which is nothing
    // unless the user had already chosen while the view was leaving.
    for (const PromptRequest *request : std::as_const(m_requests))
        answerLater(request->reply());
}

PromptService *PromptService::current()
{
    return currentHost();
}

void PromptService::componentComplete()
{
    currentHost() = this;
}

std::shared_ptr<PromptReply> PromptService::open(PromptRequest *request)
{
    request->setParent(this);
    // Queued, so that the row and its view are not removed while the view is still inside its call
    // to finish().
    connect(request, &PromptRequest::finishedByView, this, &PromptService::retire, Qt::QueuedConnection);
    // The new row's index is the size before the append: with two prompts open it is 2.
    const int row = int(m_requests.size());
    beginInsertRows({}, row, row);
    m_requests.append(request);
    endInsertRows();
    Q_EMIT countChanged();
    return request->reply();
}

void PromptService::retire(PromptRequest *request)
{
    // A request that is no longer listed has been retired already, so it is not answered a second
    // time.
    const qsizetype row = m_requests.indexOf(request);
    if (row < 0)
        return;
    beginRemoveRows({}, int(row), int(row));
    m_requests.removeAt(row);
    endRemoveRows();
    Q_EMIT countChanged();
    answerLater(request->reply());
    request->deleteLater();
}

QList<PromptRequest *> PromptService::requests() const
{
    return m_requests;
}

PromptRequest *PromptService::top() const
{
    return m_requests.isEmpty() ? nullptr : m_requests.constLast();
}

bool PromptService::allShown() const
{
    // With no open prompts this is true.
    return std::all_of(m_requests.cbegin(), m_requests.cend(), [](const PromptRequest *r) { return r->shown(); });
}

void PromptService::setOverlay(QQuickItem *overlay)
{
    if (m_overlay == overlay)
        return;
    m_overlay = overlay;
    Q_EMIT overlayChanged();
}

int PromptService::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_requests.size());
}

QVariant PromptService::data(const QModelIndex &index, int role) const
{
    // Rejects indexes that are out of range or belong to another model, so the lookup below stays
    // within the list.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    PromptRequest *request = m_requests.at(index.row());
    switch (role) {
    case RequestRole:
        return QVariant::fromValue(request);
    case ViewRole:
        return request->view();
    default:
        return {};
    }
}

QHash<int, QByteArray> PromptService::roleNames() const
{
    return {{RequestRole, "request"}, {ViewRole, "view"}};
}

} // namespace orvane
