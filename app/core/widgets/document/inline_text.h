#pragma once

// A block's text with its inline markup drawn: bold, italic, inline code and links (image runs
// are shown by the views around it as items of their own). The implicit width is the text's
// width on one line; the implicit height follows the item's width.
//
//   InlineText {
//       width: parent.width
//       runs: piece.runs                      // from DocumentModel
//       style: OrvaneTheme.type.body; colors: OrvaneTheme.colors; color: OrvaneTheme.colors.ink
//   }

#include "core/text/inline_markup.h"
#include "core/widgets/document/styled_text_item.h"

#include <QList>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

namespace orvane {

class InlineText : public StyledTextItem
{
    Q_OBJECT
    QML_ELEMENT
    /// The inline runs (a QList<InlineRun>, as DocumentModel hands them out).
    Q_PROPERTY(QVariant runs READ runs WRITE setRuns NOTIFY runsChanged)
    /// The number of lines at the current width.
    Q_PROPERTY(int lineCount READ lineCount NOTIFY laidOut)

public:
    explicit InlineText(QQuickItem *parent = nullptr);

    QVariant runs() const { return QVariant::fromValue(m_runs); }
    void setRuns(const QVariant &runs);
    /// Sets the runs directly.
    void setRunList(QList<InlineRun> runs);
    int lineCount() const { return m_lineCount; }

Q_SIGNALS:
    void runsChanged();

protected:
    void layOut(qreal width) override;

private:
    QList<InlineRun> m_runs;
    int m_lineCount = 0;
};

} // namespace orvane
