#pragma once

// The confirm, info and name dialogs as their view (PromptDialog.qml) sees them: the caller's
// texts and the three ways out. A confirm dialog answers true or false, an info dialog only
// closes, a name dialog answers the trimmed text; Escape and the backdrop answer nothing.

#include "core/widgets/prompt_request.h"
#include "core/widgets/prompts.h"

#include <QString>

namespace orvane {

class DialogRequest : public PromptRequest
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Dialogs are opened through the Prompts interface")
    /// A name dialog (a text field in place of the message).
    Q_PROPERTY(bool naming READ naming CONSTANT)
    Q_PROPERTY(QString title READ title CONSTANT)
    /// The confirm and info dialogs' message.
    Q_PROPERTY(QString message READ message CONSTANT)
    /// The primary button's label ("OK" in an info dialog).
    Q_PROPERTY(QString confirmLabel READ confirmLabel CONSTANT)
    /// The secondary button's label; empty in an info dialog, which has none.
    Q_PROPERTY(QString cancelLabel READ cancelLabel CONSTANT)
    /// The primary button in the destructive colour instead of the accent.
    Q_PROPERTY(bool destructive READ destructive CONSTANT)
    /// The name field's hint.
    Q_PROPERTY(QString hint READ hint CONSTANT)
    /// The name field's text when the dialog opens, shown unchanged.
    Q_PROPERTY(QString initialText READ initialText CONSTANT)

public:
    enum class Kind { confirm, info, name };

    explicit DialogRequest(const ConfirmPrompt &prompt, QObject *parent = nullptr);
    explicit DialogRequest(const InfoPrompt &prompt, QObject *parent = nullptr);
    explicit DialogRequest(const NamePrompt &prompt, QObject *parent = nullptr);

    QUrl view() const override;

    Kind kind() const { return m_kind; }
    bool naming() const { return m_kind == Kind::name; }
    QString title() const { return m_title; }
    QString message() const { return m_message; }
    QString confirmLabel() const { return m_confirmLabel; }
    QString cancelLabel() const { return m_cancelLabel; }
    bool destructive() const { return m_destructive; }
    QString hint() const { return m_hint; }
    QString initialText() const { return m_initialText; }

    /// The primary button: true for a confirm dialog; closes an info dialog. A name dialog
    /// submits through submit() instead.
    Q_INVOKABLE void confirm();
    /// The secondary button: false for a confirm dialog, nothing for a name dialog.
    Q_INVOKABLE void cancel();
    /// The name dialog's Enter and primary button: closes with `text` trimmed, unless that
    /// leaves nothing; then the dialog stays open and the result is false.
    Q_INVOKABLE bool submit(const QString &text);

private:
    Kind m_kind;
    QString m_title;
    QString m_message;
    QString m_confirmLabel;
    QString m_cancelLabel;
    bool m_destructive = false;
    QString m_hint;
    QString m_initialText;
};

} // namespace orvane
