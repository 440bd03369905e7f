/*
 * Holds the entries and target of one menu and hands them to its QML view. The view reads entries,
 * asks for a width and a position, which the placement functions compute, and reports the pick
 * through choose, which passes the index and the entry's action to answer.
 */
#include "core/widgets/sheet_menu_request.h"

#include "core/widgets/sheet_menu_placement.h"

#include <QVariantMap>

namespace orvane {

SheetMenuRequest::SheetMenuRequest(QList<SheetMenuItem> items, const QRectF &target, QObject *parent)
    : PromptRequest(parent)
    , m_items(std::move(items))
    , m_target(target)
{
}

QUrl SheetMenuRequest::view() const
{
    return QUrl(QStringLiteral("qrc:/Orvane/core/widgets/SheetMenu.qml"));
}

QVariantList SheetMenuRequest::entries() const
{
    // The order must stay that of m_items, because choose looks the action up by the same index.
    // The onTap functions stay on this side, and a missing subtitle becomes an empty string.
    QVariantList list;
    list.reserve(m_items.size());
    for (const SheetMenuItem &item : m_items) {
        list << QVariantMap{
            {QStringLiteral("icon"), item.icon},
            {QStringLiteral("label"), item.label},
            {QStringLiteral("destructive"), item.destructive},
            {QStringLiteral("selected"), item.selected},
            {QStringLiteral("trailingIcon"), item.trailingIcon},
            {QStringLiteral("subtitle"), item.subtitle.value_or(QString())},
        };
    }
    return list;
}

void SheetMenuRequest::choose(int index)
{
    if (index < 0 || index >= m_items.size())
        return;
    // The action is the answer; it runs once the menu has gone.
    answer(index, m_items.at(index).onTap);
}

qreal SheetMenuRequest::menuWidth(qreal contentWidth) const
{
    return SheetMenuPlacement::menuWidth(contentWidth);
}

QPointF SheetMenuRequest::position(const QSizeF &menu, const QSizeF &overlay) const
{
    return SheetMenuPlacement::place(m_target, menu, overlay);
}

} // namespace orvane
