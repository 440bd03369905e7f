#pragma once

// One open prompt of the UiHost (a dialog, a sheet menu, a side flyout, a file dialog), as its
// view sees it. The view binds to the request's texts, calls its operations for the user's
// choices, plays its exit when the request asks to close (`closeRequested`) or when the user
// dismisses it (Escape, the backdrop), and reports the end of that exit with `finish()`. Only then
// does the host take the view away and answer the caller, so nothing the answer starts (a
// menu entry's action, the next dialog) lands on top of a prompt that is still leaving.

#include "platform/async/completion.h"

#include <QObject>
#include <QUrl>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>

namespace orvane {

/// What a prompt answers, shared by the request and the coroutine that waits for it.
struct PromptReply {
    /// Completes once the view has gone and `action` has run.
    std::shared_ptr<Completion> done = std::make_shared<Completion>();
    /// The answer; invalid when the prompt was dismissed.
    QVariant value;
    /// Runs after the view has gone, before `done` completes (a menu entry's action).
    std::function<void()> action;
};

class PromptRequest : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Prompts are opened through the Prompts interface")
    /// The view has finished its entrance.
    Q_PROPERTY(bool shown READ shown NOTIFY shownChanged)
    /// The prompt has an answer and its view is leaving.
    Q_PROPERTY(bool closing READ closing NOTIFY closingChanged)

public:
    ~PromptRequest() override;

    /// The QML view that shows this kind of prompt; it takes the request as `request`.
    virtual QUrl view() const = 0;

    bool shown() const { return m_shown; }
    bool closing() const { return m_closing; }
    bool finished() const { return m_finished; }
    const std::shared_ptr<PromptReply> &reply() const { return m_reply; }

    /// The view's entrance has ended.
    Q_INVOKABLE void markShown();
    /// The view has closed, however it was closed, and played its exit. Later calls do nothing.
    Q_INVOKABLE void finish();

Q_SIGNALS:
    void shownChanged();
    void closingChanged();
    /// The view should close now (an answer was given).
    void closeRequested();
    /// The view has gone (sent once).
    void finishedByView(orvane::PromptRequest *request);

protected:
    explicit PromptRequest(QObject *parent = nullptr);

    /// Records `value` (and `action`) as the answer and asks the view to close; the first answer
    /// wins, later ones do nothing. Returns whether this one was taken.
    bool answer(QVariant value, std::function<void()> action = {});
    /// Asks the view to close without an answer.
    void dismiss();

private:
    std::shared_ptr<PromptReply> m_reply = std::make_shared<PromptReply>();
    bool m_shown = false;
    bool m_closing = false;
    bool m_finished = false;
};

} // namespace orvane
