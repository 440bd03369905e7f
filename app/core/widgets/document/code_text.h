#pragma once

// The text of a code block: the code in the theme's monospace face at 13 px on lines 1.5 high,
// never wrapped (the block scrolls sideways), plain until its highlighted spans are given, then
// each span coloured through codeTheme; a span whose class the theme lacks inherits its
// parent's colour.
//
//   CodeText { code: model.code; spans: model.codeSpans; style: OrvaneTheme.type.mono; colors: OrvaneTheme.colors }

#include "core/text/code_highlight.h"
#include "core/widgets/document/code_theme.h"
#include "core/widgets/document/styled_text_item.h"

#include <QList>
#include <QMetaType>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace orvane {

class CodeText : public StyledTextItem
{
    Q_OBJECT
    QML_ELEMENT
    /// The code.
    Q_PROPERTY(QString code READ code WRITE setCode NOTIFY codeChanged)
    /// Its highlighted spans (a QList<HlSpan>), or nothing while there are none.
    Q_PROPERTY(QVariant spans READ spans WRITE setSpans NOTIFY codeChanged)
    /// Whether spans colour the code.
    Q_PROPERTY(bool highlighted READ highlighted NOTIFY codeChanged)

public:
    explicit CodeText(QQuickItem *parent = nullptr);

    QString code() const { return m_code; }
    void setCode(const QString &code);
    QVariant spans() const;
    void setSpans(const QVariant &spans);
    bool highlighted() const { return m_spans.has_value(); }

    /// The code as one paragraph: plain in `base` without spans, else each span in the style the
    /// theme gives its class, or its parent's.
    static StyledParagraph paragraphOf(const QString &code, const std::optional<QList<HlSpan>> &spans,
                                       const CodeTheme &theme, const CodeStyle &base, const QFont &font);
    /// The colour of every character of the code as drawn, for tests.
    QList<QColor> characterColors() const;

Q_SIGNALS:
    void codeChanged();

protected:
    void layOut(qreal width) override;

private:
    QString m_code;
    std::optional<QList<HlSpan>> m_spans;
    StyledParagraph m_paragraph;
};

} // namespace orvane

Q_DECLARE_METATYPE(QList<orvane::HlSpan>)
