#pragma once

// An open side flyout as its view (SideFlyout.qml) sees it: the title, the caller's views for
// body, header actions and footer with their properties, and the ways to close it. The close
// button, Escape and the dimmed backdrop close it without a value; the body may close it with
// one.

#include "core/widgets/prompt_request.h"
#include "core/widgets/prompts.h"

#include <QString>
#include <QVariantMap>

namespace orvane {

class SideFlyoutRequest : public PromptRequest
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Side flyouts are opened through the Prompts interface")
    /// Upper-case, as the caller gave it.
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QUrl body READ body CONSTANT)
    /// Empty when the header has no actions.
    Q_PROPERTY(QUrl actions READ actions CONSTANT)
    /// Empty when there is no footer.
    Q_PROPERTY(QUrl footer READ footer CONSTANT)
    /// The initial properties of the body, the actions and the footer.
    Q_PROPERTY(QVariantMap properties READ properties CONSTANT)

public:
    static constexpr qreal kMaxWidth = 440;
    /// The page stays visible this wide beside a narrower panel.
    static constexpr qreal kPageVisible = 96;

    explicit SideFlyoutRequest(SideFlyoutPrompt prompt, QObject *parent = nullptr);

    QUrl view() const override;

    /// The panel's width in a window `windowWidth` wide: the smaller of 440 and the window less
    /// 96, never below 0.
    static qreal widthFor(qreal windowWidth);

    QString title() const { return m_prompt.title; }
    QUrl body() const { return m_prompt.body; }
    QUrl actions() const { return m_prompt.actions; }
    QUrl footer() const { return m_prompt.footer; }
    QVariantMap properties() const { return m_prompt.properties; }

    /// widthFor, for the view.
    Q_INVOKABLE qreal panelWidth(qreal windowWidth) const { return widthFor(windowWidth); }
    /// Gives a view of the flyout (body, actions, footer) the caller's properties that it
    /// declares, and the flyout itself as `flyout` when it declares that.
    Q_INVOKABLE void equip(QObject *view);
    /// Closes the flyout with `value` (none: as its close button does).
    Q_INVOKABLE void close(const QVariant &value = QVariant());

private:
    SideFlyoutPrompt m_prompt;
};

} // namespace orvane
