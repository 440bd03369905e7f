/*
 * Carries a flyout's prompt to its QML view, fills the caller's views through equip, and turns
 * close into either an answer or a dismissal.
 */
#include "core/widgets/side_flyout_request.h"

#include <algorithm>

namespace orvane {

SideFlyoutRequest::SideFlyoutRequest(SideFlyoutPrompt prompt, QObject *parent)
    : PromptRequest(parent)
    , m_prompt(std::move(prompt))
{
}

QUrl SideFlyoutRequest::view() const
{
    return QUrl(QStringLiteral("qrc:/Orvane/core/widgets/SideFlyout.qml"));
}

qreal SideFlyoutRequest::widthFor(qreal windowWidth)
{
    // A window 1000 wide gives 440, one of 400 gives 304, and one of 80 gives 0.
    return std::max<qreal>(0, std::min(kMaxWidth, windowWidth - kPageVisible));
}

void SideFlyoutRequest::equip(QObject *view)
{
    if (!view)
        return;
    const QMetaObject *meta = view->metaObject();
    for (auto it = m_prompt.properties.cbegin(); it != m_prompt.properties.cend(); ++it) {
        // A view that does not show a value (a footer beside the body) simply lacks it.
        if (meta->indexOfProperty(it.key().toUtf8().constData()) >= 0)
            view->setProperty(it.key().toUtf8().constData(), it.value());
    }
    // Set after the caller's properties, so an entry of theirs named flyout cannot replace this
    // object.
    if (meta->indexOfProperty("flyout") >= 0)
        view->setProperty("flyout", QVariant::fromValue<QObject *>(this));
}

void SideFlyoutRequest::close(const QVariant &value)
{
    // Only an invalid QVariant counts as no value; false or an empty string is still an answer.
    if (value.isValid())
        answer(value);
    else
        dismiss();
}

} // namespace orvane
