#pragma once

// An open sheet menu as its view (SheetMenu.qml) sees it: the entries, the target it opens at
// and the choice. Choosing an entry closes the menu; the entry's action runs once the menu has
// gone. Escape and a click outside close it without a choice.

#include "core/widgets/prompt_request.h"
#include "core/widgets/prompts.h"

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QVariantList>

namespace orvane {

class SheetMenuRequest : public PromptRequest
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Sheet menus are opened through the Prompts interface")
    /// One map per entry, in order: icon, label, destructive, selected, trailingIcon, subtitle
    /// (empty when there is none).
    Q_PROPERTY(QVariantList entries READ entries CONSTANT)
    /// Where the menu opens, in the overlay's coordinates.
    Q_PROPERTY(QRectF target READ target CONSTANT)

public:
    /// A menu of `items` opened at `target`.
    SheetMenuRequest(QList<SheetMenuItem> items, const QRectF &target, QObject *parent = nullptr);

    QUrl view() const override;

    QVariantList entries() const;
    QRectF target() const { return m_target; }

    /// Closes the menu with the entry at `index` as the choice; its action runs after the menu
    /// has gone. An index out of range does nothing.
    Q_INVOKABLE void choose(int index);
    /// The menu's width for entries that need `contentWidth`.
    Q_INVOKABLE qreal menuWidth(qreal contentWidth) const;
    /// The menu's top-left corner for its size and the overlay's.
    Q_INVOKABLE QPointF position(const QSizeF &menu, const QSizeF &overlay) const;

private:
    QList<SheetMenuItem> m_items;
    QRectF m_target;
};

} // namespace orvane
