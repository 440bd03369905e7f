#pragma once

// The note document's rows, as NoteDocument.qml shows them: one row per block of a note body
// (document_rows.h), with the highlighted spans of its code blocks. Highlighting runs on the
// highlighter's worker; a code block shows its plain code until its spans arrive, and is
// highlighted again only when its code or language changes, never when the same body is shown
// again. Task check boxes toggle only through the callback the owner installs.
//
//   DocumentModel document;
//   document.setOnToggleTask([this](const QString &blockId, bool checked) { ...toggleTaskBlock... });
//   document.showNote(note);                        // its blocks, with the drop-cap rule
//   NoteDocument { document: pane.document }        // QML

#include "core/data/notes/note.h"
#include "core/text/code_highlight.h"
#include "core/widgets/document/document_rows.h"

#include <QAbstractListModel>
#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

namespace orvane {

class DocumentModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    /// The opening paragraph may get a drop capital.
    Q_PROPERTY(bool dropCap READ dropCap WRITE setDropCap NOTIFY dropCapChanged)
    /// Task check boxes react to taps.
    Q_PROPERTY(bool tasksToggleable READ tasksToggleable NOTIFY tasksToggleableChanged)
    /// The number of rows.
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role {
        KindRole = Qt::UserRole + 1,
        BlockIdRole,
        TextRole,
        PiecesRole,
        DropCapRichRole,
        HeadingLevelRole,
        HeadingSizeRole,
        HeadingLetterSpacingRole,
        HeadingMutedRole,
        HeadingItalicRole,
        IndentRole,
        MarkerRole,
        CheckedRole,
        LabelRole,
        CodeSpansRole,
        HighlightedRole,
        HeaderRole,
        AlignsRole,
        CellsRole,
        SpaceAboveRole,
        SpaceBelowRole,
        PadTopRole,
        PadBottomRole,
    };
    Q_ENUM(Role)

    /// Highlights code in a language: the spans, or none.
    using Highlighter = std::function<QCoro::Task<std::optional<QList<HlSpan>>>(QString code, QString language)>;
    /// Receives a task's block id and the check mark it should get.
    using TaskToggle = std::function<void(const QString &blockId, bool checked)>;

    /// With the app's highlighter.
    explicit DocumentModel(QObject *parent = nullptr);
    DocumentModel(Highlighter highlighter, QObject *parent = nullptr);
    ~DocumentModel() override;

    /// Shows `note`'s blocks, with a drop capital when allowsDropCap(note).
    void showNote(const Note &note);
    /// Shows `blocks`.
    void setBlocks(QList<NoteBlock> blocks);
    const QList<NoteBlock> &blocks() const { return m_blocks; }
    bool dropCap() const { return m_dropCap; }
    void setDropCap(bool dropCap);
    /// Makes task check boxes tappable (none: inert).
    void setOnToggleTask(TaskToggle toggle);
    bool tasksToggleable() const { return bool(m_toggleTask); }
    int count() const { return int(m_rows.size()); }
    /// The row at `index`.
    const DocumentRow &row(int index) const { return m_rows.at(index); }
    /// The spans of the code block at `index`, none while they are not there (or there are none).
    std::optional<QList<HlSpan>> codeSpans(int index) const;

    /// A tap on the check box of the task at `index`: the callback gets its block id and the
    /// opposite of its check mark. Nothing without a callback or for another kind of row.
    Q_INVOKABLE void toggleTask(int index);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

Q_SIGNALS:
    void dropCapChanged();
    void tasksToggleableChanged();
    void countChanged();

private:
    struct Highlight {
        std::optional<QList<HlSpan>> spans;
        bool done = false;
    };

    void rebuild();
    void requestHighlights();
    QCoro::Task<void> highlight(QString key, QString code, QString language);
    static QString codeKey(const DocumentRow &row);

    Highlighter m_highlighter;
    TaskToggle m_toggleTask;
    QList<NoteBlock> m_blocks;
    bool m_dropCap = false;
    QList<DocumentRow> m_rows;
    // By language and code: a body shown again keeps its spans.
    QHash<QString, Highlight> m_highlights;
};

/// The pieces of a block as views read them: maps with "image" (bool), "runs" (the text runs),
/// and for images "source", "url" (the image provider's address), "alt", "placeholder" and
/// "failureText".
QVariantList pieceMaps(const QList<InlinePiece> &pieces);

} // namespace orvane
