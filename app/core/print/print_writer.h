#pragma once

// The block writer of one printable page: turns a note body into HTML and keeps the table of the
// links the text cites, which becomes the page's numbered endnotes.
//
//   PrintWriter writer(resources.images, codeSpans);
//   const QString body = writer.blocks(annotateBlocks(note.blocks, note.dropCap));
//   const QString notes = writer.endnotes();      // after the body: numbers are given as met
//
// Every character taken from the note is escaped for where it lands. Only http and https targets
// become links; any other target prints as its text, without a marker or an endnote. Images are
// shown only from the job folder: a source the images map does not hold, or holds under a path
// that leaves the folder, prints as its alternative text.

#include "core/print/print_code_spans.h"
#include "core/text/block_layout.h"
#include "core/text/inline_markup.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

namespace orvane {

class PrintWriter
{
public:
    PrintWriter(QHash<QString, QString> images, PrintCodeSpans codeSpans);

    /// The blocks in order, a run of headings wrapped together with the block after it (a `keep`
    /// element, so that a heading never ends a printed page).
    QString blocks(const QList<BlockLayout> &layouts);
    /// The endnotes section of every link cited so far; empty when none was.
    QString endnotes() const;
    /// The inline runs of one text: styled spans, links with their footnote markers, images.
    QString _runs(const QList<InlineRun> &runs);

    /// The link targets cited so far, in the order of their numbers (1, 2, …).
    const QStringList &linkTable() const { return m_links; }

    /// True when `a` and `b` name the same address once each is trimmed, lower-cased and stripped
    /// of a leading "http://" or "https://", then of a leading "www.", then of one trailing "/".
    static bool _sameAsUrl(const QString &a, const QString &b);

private:
    QString block(const BlockLayout &layout, qsizetype index);
    QString _paragraph(const BlockLayout &layout);
    QString listItem(const BlockLayout &layout);
    QString _image(const InlineRun &run) const;
    QString _code(const NoteBlock &block, qsizetype index) const;
    QString _hl(const QList<HlSpan> &spans) const;
    QString _table(const NoteBlock &block);
    /// The endnote number of `target`, given now when it is new.
    int numberOf(const QString &target);
    QString footnoteMarker(const QString &target);

    QHash<QString, QString> m_images;
    PrintCodeSpans m_codeSpans;
    QStringList m_links;
    QHash<QString, int> m_numbers;
};

} // namespace orvane
