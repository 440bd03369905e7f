#pragma once

// The C++ half of the UiHost (UiHost.qml): the stack of open prompts, oldest first, which the
// host shows one view each, later ones above earlier ones. HostedPrompts opens prompts here; the
// UiHost created last and still alive is the app-wide one, as with the toast host.
//
// A prompt leaves the stack once its view has played its exit (PromptRequest::finish). On the
// next turn of the event loop the host then runs the answer's action, if any, and completes the
// caller's wait. A host that goes away answers every prompt still open as dismissed.

#include "core/widgets/prompt_request.h"

#include <QAbstractListModel>
#include <QList>
#include <QPointer>
#include <QQmlParserStatus>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace orvane {

class PromptService : public QAbstractListModel, public QQmlParserStatus
{
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    /// The item the prompts are laid over (the UiHost): menus and flyouts are placed in its
    /// coordinates.
    Q_PROPERTY(QQuickItem *overlay READ overlay WRITE setOverlay NOTIFY overlayChanged)
    /// How many prompts are open.
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role { RequestRole = Qt::UserRole + 1, ViewRole };
    Q_ENUM(Role)

    explicit PromptService(QObject *parent = nullptr);
    ~PromptService() override;

    /// The app-wide host, or null before the interface exists.
    static PromptService *current();

    /// Shows `request` (the host takes it) above the open prompts; returns its reply to wait on.
    std::shared_ptr<PromptReply> open(PromptRequest *request);

    /// The open prompts, oldest first.
    QList<PromptRequest *> requests() const;
    /// The newest open prompt, or null.
    PromptRequest *top() const;
    int count() const { return int(m_requests.size()); }
    /// Whether every open prompt has finished its entrance.
    bool allShown() const;

    QQuickItem *overlay() const { return m_overlay; }
    void setOverlay(QQuickItem *overlay);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    void classBegin() override {}
    /// Becomes the app-wide host.
    void componentComplete() override;

Q_SIGNALS:
    void overlayChanged();
    void countChanged();

private:
    void retire(PromptRequest *request);

    QList<PromptRequest *> m_requests;
    QPointer<QQuickItem> m_overlay;
};

/// Runs the reply's action, if any, and then completes it, on the next turn of the event loop.
void answerLater(std::shared_ptr<PromptReply> reply);

} // namespace orvane
