/*
 * Feeds a note's blocks to the view as a flat list of rows and colours its code blocks in the
 * background. Each change of blocks or drop cap goes through rebuild, which makes new rows,
 * reports the differences and then asks for missing highlights. Results are kept by language and
 * code, not by row, so they survive edits elsewhere in the note. An entry is either pending, or
 * done with or without spans, and a finished one reaches the view through dataChanged.
 */
#include "core/widgets/document/document_model.h"

#include "core/app/run_detached.h"
#include "core/widgets/document/code_text.h"
#include "core/widgets/note_image_providers.h"

#include <QPointer>
#include <QSet>
#include <QVariantMap>

using namespace Qt::StringLiterals;

namespace orvane {

namespace {

// Each row and cell is wrapped in a QVariant by hand, because appending one QVariantList to
// another joins them: a table of 2 rows with 3 cells each would lose its nesting.
QVariantList cellMaps(const QList<QList<QList<InlinePiece>>> &cells)
{
    QVariantList rows;
    for (const QList<QList<InlinePiece>> &row : cells) {
        QVariantList mapped;
        for (const QList<InlinePiece> &cell : row)
            mapped.append(QVariant(pieceMaps(cell)));
        rows.append(QVariant(mapped));
    }
    return rows;
}

} // namespace

// The keys "image" and "runs" are in every map, the other five only in an image's, so a view has
// to test "image" before reading them.
QVariantList pieceMaps(const QList<InlinePiece> &pieces)
{
    QVariantList maps;
    for (const InlinePiece &piece : pieces) {
        QVariantMap map;
        map.insert(u"image"_s, piece.imageSource.has_value());
        map.insert(u"runs"_s, QVariant::fromValue(piece.runs));
        if (piece.imageSource) {
            map.insert(u"source"_s, *piece.imageSource);
            map.insert(u"url"_s, noteImageUrl(*piece.imageSource));
            map.insert(u"alt"_s, piece.alt);
            map.insert(u"placeholder"_s, imagePlaceholder(piece.alt));
            map.insert(u"failureText"_s, imageFailureText(*piece.imageSource, piece.alt));
        }
        maps.append(map);
    }
    return maps;
}

DocumentModel::DocumentModel(QObject *parent)
    : DocumentModel([](QString code, QString language) { return highlightCode(std::move(code), std::move(language)); },
                    parent)
{
}

DocumentModel::DocumentModel(Highlighter highlighter, QObject *parent)
    : QAbstractListModel(parent)
    , m_highlighter(std::move(highlighter))
{
}

DocumentModel::~DocumentModel() = default;

// Takes both the blocks and the drop cap before the single rebuild. The signal comes last, so a
// listener already finds the matching rows.
void DocumentModel::showNote(const Note &note)
{
    const bool dropCap = allowsDropCap(note);
    const bool changed = dropCap != m_dropCap;
    m_dropCap = dropCap;
    m_blocks = note.blocks;
    rebuild();
    if (changed)
        Q_EMIT dropCapChanged();
}

void DocumentModel::setBlocks(QList<NoteBlock> blocks)
{
    m_blocks = std::move(blocks);
    rebuild();
}

void DocumentModel::setDropCap(bool dropCap)
{
    if (m_dropCap == dropCap)
        return;
    m_dropCap = dropCap;
    rebuild();
    Q_EMIT dropCapChanged();
}

// Swapping one callback for another sends no signal, as the views only see whether there is one.
void DocumentModel::setOnToggleTask(TaskToggle toggle)
{
    const bool was = tasksToggleable();
    m_toggleTask = std::move(toggle);
    if (was != tasksToggleable())
        Q_EMIT tasksToggleableChanged();
}

// The index must be that of an existing row. Nothing comes back for a row that is not code, for a
// pending highlight and for a failed one alike.
std::optional<QList<HlSpan>> DocumentModel::codeSpans(int index) const
{
    const DocumentRow &row = m_rows.at(index);
    if (row.view != BlockView::code)
        return std::nullopt;
    const auto found = m_highlights.constFind(codeKey(row));
    return found == m_highlights.cend() ? std::nullopt : found->spans;
}

void DocumentModel::toggleTask(int index)
{
    if (!m_toggleTask || index < 0 || index >= m_rows.size())
        return;
    const DocumentRow &row = m_rows.at(index);
    if (row.view != BlockView::task)
        return;
    // The row itself is not changed. The callback gets the wanted state, and the tick shows once
    // the changed blocks come back through showNote or setBlocks.
    m_toggleTask(row.blockId, !row.checked);
}

int DocumentModel::rowCount(const QModelIndex &parent) const
{
    // The list is flat, so a row has no children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant DocumentModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const DocumentRow &row = m_rows.at(index.row());
    switch (Role(role)) {
    case KindRole:
        return blockViewName(row.view);
    case BlockIdRole:
        return row.blockId;
    case TextRole:
        return row.text;
    case PiecesRole:
        return pieceMaps(row.pieces);
    case DropCapRichRole:
        return row.dropCapRich;
    case HeadingLevelRole:
        return row.headingLevel;
    case HeadingSizeRole:
        return headingLook(row.headingLevel).size;
    case HeadingLetterSpacingRole:
        return headingLook(row.headingLevel).letterSpacing;
    case HeadingMutedRole:
        return headingLook(row.headingLevel).muted;
    case HeadingItalicRole:
        return headingLook(row.headingLevel).italic;
    case IndentRole:
        return row.indent * kListIndentStep;
    case MarkerRole:
        return row.marker;
    case CheckedRole:
        return row.checked;
    case LabelRole:
        return row.label;
    case CodeSpansRole: {
        // Without spans an invalid QVariant goes out, which CodeText::setSpans takes as plain
        // code.
        const std::optional<QList<HlSpan>> spans = codeSpans(index.row());
        return spans ? QVariant::fromValue(*spans) : QVariant();
    }
    case HighlightedRole:
        return codeSpans(index.row()).has_value();
    case HeaderRole:
        return row.header;
    case AlignsRole:
        return row.aligns;
    case CellsRole:
        return cellMaps(row.cells);
    case SpaceAboveRole:
        return row.spaceAbove;
    case SpaceBelowRole:
        return row.spaceBelow;
    case PadTopRole:
        return row.padTop;
    case PadBottomRole:
        return row.padBottom;
    }
    return {};
}

QHash<int, QByteArray> DocumentModel::roleNames() const
{
    // Delegates bind to these names, so renaming one breaks the QML that reads it.
    return {
        {KindRole, "kind"},
        {BlockIdRole, "blockId"},
        {TextRole, "text"},
        {PiecesRole, "pieces"},
        {DropCapRichRole, "dropCapRich"},
        {HeadingLevelRole, "headingLevel"},
        {HeadingSizeRole, "headingSize"},
        {HeadingLetterSpacingRole, "headingLetterSpacing"},
        {HeadingMutedRole, "headingMuted"},
        {HeadingItalicRole, "headingItalic"},
        {IndentRole, "indent"},
        {MarkerRole, "marker"},
        {CheckedRole, "checked"},
        {LabelRole, "label"},
        {CodeSpansRole, "codeSpans"},
        {HighlightedRole, "highlighted"},
        {HeaderRole, "header"},
        {AlignsRole, "aligns"},
        {CellsRole, "cells"},
        {SpaceAboveRole, "spaceAbove"},
        {SpaceBelowRole, "spaceBelow"},
        {PadTopRole, "padTop"},
        {PadBottomRole, "padBottom"},
    };
}

void DocumentModel::rebuild()
{
    QList<DocumentRow> rows = buildBlockList(m_blocks, m_dropCap);
    // Rows are matched by position, not by block. Ticking one task among ten rows reports one row
    // and lets the view keep its delegates and scroll position; adding a row resets the whole
    // list.
    if (rows.size() != m_rows.size()) {
        beginResetModel();
        // The swap has to happen between the two reset calls, which tell the views when the old
        // rows stop being valid.
        m_rows = std::move(rows);
        endResetModel();
        Q_EMIT countChanged();
    } else {
        // A task ticked or a block edited: only the rows that changed are shown again.
        for (qsizetype i = 0; i < rows.size(); ++i) {
            if (rows.at(i).sameAs(m_rows.at(i)))
                continue;
            m_rows[i] = rows.at(i);
            Q_EMIT dataChanged(index(int(i)), index(int(i)));
        }
    }
    // Comes last, as it reads the new m_rows.
    requestHighlights();
}

QString DocumentModel::codeKey(const DocumentRow &row)
{
    // The separator keeps the two parts apart: without it, language "js" with code "on" and
    // language "json" with no code would share a key.
    return row.language + QChar(0x1F) + row.text;
}

void DocumentModel::requestHighlights()
{
    QSet<QString> shown;
    for (const DocumentRow &row : std::as_const(m_rows)) {
        if (row.view != BlockView::code)
            continue;
        const QString key = codeKey(row);
        shown.insert(key);
        if (m_highlights.contains(key))
            continue;
        // The pending entry goes in before the task starts, so that a second block with the same
        // code does not ask again and a result that comes at once finds its place.
        m_highlights.insert(key, Highlight{});
        runDetached(highlight(key, row.text, row.language));
    }
    // Drops the results of code no longer shown, so that editing a block does not leave an entry
    // behind for each version of its text.
    m_highlights.removeIf([&shown](const auto &entry) { return !shown.contains(entry.key()); });
}

// The arguments are taken by value, because the coroutine runs on after the caller's row may have
// been replaced.
QCoro::Task<void> DocumentModel::highlight(QString key, QString code, QString language)
{
    // The model can be destroyed during the wait, so no member may be touched after it until this
    // pointer has been checked.
    const QPointer<DocumentModel> self(this);
    std::optional<QList<HlSpan>> spans;
    try {
        auto highlighting = m_highlighter(std::move(code), std::move(language));
        spans = co_await highlighting;
    } catch (const std::exception &) {
        // The block stays plain.
    }
    if (!self)
        co_return;
    // Looked up only after the wait, since the hash may have changed meanwhile and an earlier
    // iterator would not hold.
    const auto found = m_highlights.find(key);
    // Gone from the body meanwhile, or asked for again after it went and came back.
    if (found == m_highlights.end() || found->done)
        co_return;
    found->spans = std::move(spans);
    // Set for a failure too: the entry stays, and requestHighlights does not try the same code
    // again while it is shown.
    found->done = true;
    if (!found->spans)
        co_return;
    // The rows may have moved during the wait, so they are searched by key. Each block with this
    // code is reported, and only for the two roles that changed.
    for (qsizetype i = 0; i < m_rows.size(); ++i) {
        if (m_rows.at(i).view == BlockView::code && codeKey(m_rows.at(i)) == key)
            Q_EMIT dataChanged(index(int(i)), index(int(i)), {CodeSpansRole, HighlightedRole});
    }
}

} // namespace orvane
