/*
 * Puts one of two prepared texts on the clipboard and confirms it for a short time. Both copy
 * actions go through copy(), which notes the format in m_copied; label() and icon() derive from
 * that field alone, so whatever changes it must also emit copiedChanged.
 */
#include "features/capture/stats_copy_button_model.h"

#include <QClipboard>
#include <QGuiApplication>

namespace orvane {

StatsCopyButtonModel::StatsCopyButtonModel(QObject *parent)
    : QObject(parent)
{
}

void StatsCopyButtonModel::setMarkdown(const QString &markdown)
{
    if (m_markdown == markdown)
        return;
    m_markdown = markdown;
    Q_EMIT textsChanged();
}

void StatsCopyButtonModel::setJson(const QString &json)
{
    if (m_json == json)
        return;
    m_json = json;
    Q_EMIT textsChanged();
}

QString StatsCopyButtonModel::label() const
{
    return m_copied.isEmpty() ? QStringLiteral("Copy") : QStringLiteral("Copied \u00B7 ") + m_copied;
}

QString StatsCopyButtonModel::icon() const
{
    return m_copied.isEmpty() ? QStringLiteral("copy") : QStringLiteral("check");
}

void StatsCopyButtonModel::copyMarkdown()
{
    copy(m_markdown, QStringLiteral("Markdown"));
}

void StatsCopyButtonModel::copyJson()
{
    copy(m_json, QStringLiteral("JSON"));
}

void StatsCopyButtonModel::copy(const QString &text, const QString &format)
{
    if (QClipboard *clipboard = QGuiApplication::clipboard())
        clipboard->setText(text);
    // Copying the same format again leaves the label as it is and sends no signal, while JSON
    // after Markdown turns "Copied · Markdown" into "Copied · JSON" at once.
    if (m_copied != format) {
        m_copied = format;
        Q_EMIT copiedChanged();
    }
    // Each copy restarts the time: the new handle cancels the earlier timer; it ends with this.
    m_timer = Timers::current().singleShot(kCopiedFor, this, [this] {
        m_copied.clear();
        Q_EMIT copiedChanged();
    });
}

} // namespace orvane
