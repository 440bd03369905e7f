/*
 * Copies the button's text at a tap and keeps one flag, m_copied, from which label and icon
 * follow; a timer started by the tap clears the flag.
 */
#include "features/notes/copy_button_model.h"

#include <QClipboard>
#include <QGuiApplication>

namespace orvane {

CopyButtonModel::CopyButtonModel(QObject *parent)
    : QObject(parent)
{
}

void CopyButtonModel::setText(const QString &text)
{
    if (m_text == text)
        return;
    m_text = text;
    Q_EMIT textChanged();
}

QString CopyButtonModel::label() const
{
    return m_copied ? QStringLiteral("Copied") : QStringLiteral("Copy");
}

QString CopyButtonModel::icon() const
{
    return m_copied ? QStringLiteral("check") : QStringLiteral("copy");
}

void CopyButtonModel::tap()
{
    if (QClipboard *clipboard = QGuiApplication::clipboard())
        clipboard->setText(m_text);
    setCopied(true);
    // A new tap restarts the time; the handle cancels the earlier timer, and ends with this.
    m_timer = Timers::current().singleShot(kCopiedFor, this, [this] { setCopied(false); });
}

void CopyButtonModel::setCopied(bool copied)
{
    // A second tap while "Copied" shows emits nothing here, yet its new timer still extends the
    // display.
    if (m_copied == copied)
        return;
    m_copied = copied;
    Q_EMIT copiedChanged();
}

} // namespace orvane
