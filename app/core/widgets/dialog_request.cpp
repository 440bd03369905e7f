/*
 * Turns the three kinds of prompt into one dialog object and maps its buttons onto answer and
 * dismiss. The constructor fixes the kind, and the kind decides what each button does. Texts that
 * a prompt does not have stay empty.
 */
#include "core/widgets/dialog_request.h"

#include "platform/text/trim.h"

namespace orvane {

DialogRequest::DialogRequest(const ConfirmPrompt &prompt, QObject *parent)
    : PromptRequest(parent)
    , m_kind(Kind::confirm)
    , m_title(prompt.title)
    , m_message(prompt.message)
    , m_confirmLabel(prompt.confirmLabel)
    , m_cancelLabel(prompt.cancelLabel)
    , m_destructive(prompt.destructive)
{
}

DialogRequest::DialogRequest(const InfoPrompt &prompt, QObject *parent)
    : PromptRequest(parent)
    , m_kind(Kind::info)
    , m_title(prompt.title)
    , m_message(prompt.message)
    , m_confirmLabel(QStringLiteral("OK"))
{
}

DialogRequest::DialogRequest(const NamePrompt &prompt, QObject *parent)
    : PromptRequest(parent)
    , m_kind(Kind::name)
    , m_title(prompt.title)
    , m_confirmLabel(prompt.confirmLabel)
    , m_cancelLabel(QStringLiteral("Cancel"))
    , m_hint(prompt.hint)
    , m_initialText(prompt.initial.value_or(QString()))
{
}

QUrl DialogRequest::view() const
{
    return QUrl(QStringLiteral("qrc:/Orvane/core/widgets/PromptDialog.qml"));
}

void DialogRequest::confirm()
{
    switch (m_kind) {
    case Kind::confirm:
    case Kind::info:
        answer(true);
        return;
    case Kind::name:
        // The name dialog's primary button submits the field's text, which only its view has.
        return;
    }
}

void DialogRequest::cancel()
{
    // Only a confirm dialog reports a refusal as a value; the other two kinds are dismissed
    // without one.
    if (m_kind == Kind::confirm)
        answer(false);
    else
        dismiss();
}

bool DialogRequest::submit(const QString &text)
{
    if (m_kind != Kind::name)
        return false;
    // Trimming comes before the check, so a text of blanks alone is refused and nothing is
    // answered, while " Plan " is answered as "Plan".
    const QString name = trimWs(text);
    if (name.isEmpty())
        return false;
    return answer(name);
}

} // namespace orvane
