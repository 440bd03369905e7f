#pragma once

// A paragraph that opens with a drop capital (drop_cap_layout.h), laid out again whenever its
// width changes. Plain text as it stands, or marked-up text (`rich`) whose bold, italic, code
// and links are drawn and whose links open on a click; the capital itself is always in the
// paragraph's plain style.
//
//   DropCapText {
//       width: parent.width
//       text: model.text; rich: model.dropCapRich
//       style: OrvaneTheme.type.body; colors: OrvaneTheme.colors; color: OrvaneTheme.colors.ink
//   }

#include "core/widgets/document/drop_cap_layout.h"
#include "core/widgets/document/styled_text_item.h"

#include <QString>
#include <QtQml/qqmlregistration.h>

namespace orvane {

class DropCapText : public StyledTextItem
{
    Q_OBJECT
    QML_ELEMENT
    /// The paragraph's text.
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    /// The text carries inline markup.
    Q_PROPERTY(bool rich READ rich WRITE setRich NOTIFY textChanged)
    /// Whether the capital is drawn (false for a paragraph too short for it).
    Q_PROPERTY(bool hasCap READ hasCap NOTIFY laidOut)
    /// The capital's font size in logical pixels.
    Q_PROPERTY(qreal capFontSize READ capFontSize NOTIFY laidOut)
    /// The capital's top, from the paragraph's top.
    Q_PROPERTY(qreal capTop READ capTop NOTIFY laidOut)
    /// The width of the text beside the capital.
    Q_PROPERTY(qreal besideWidth READ besideWidth NOTIFY laidOut)
    /// The text beside the capital and the text below it.
    Q_PROPERTY(QString headText READ headText NOTIFY laidOut)
    Q_PROPERTY(QString tailText READ tailText NOTIFY laidOut)

public:
    explicit DropCapText(QQuickItem *parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString &text);
    bool rich() const { return m_rich; }
    void setRich(bool rich);

    const DropCap &dropCap() const { return m_dropCap; }
    bool hasCap() const { return m_dropCap.hasCap; }
    qreal capFontSize() const { return m_dropCap.capFontSize; }
    qreal capTop() const { return m_dropCap.capTop; }
    qreal besideWidth() const { return m_dropCap.besideWidth; }
    QString headText() const;
    QString tailText() const;

Q_SIGNALS:
    void textChanged();

protected:
    void layOut(qreal width) override;

private:
    QString m_text;
    bool m_rich = false;
    DropCap m_dropCap;
};

} // namespace orvane
