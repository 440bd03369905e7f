/*
 * Runs one literal search and replace over each text of a note and collects the new texts in a
 * separate result. Every text goes through replaceCounting, and one counter is passed by reference
 * through all the calls, so the total covers the whole note. countInNote takes the same path,
 * which keeps its number equal to what a replacement reports.
 */
#include "core/text/find_replace.h"

namespace orvane {

namespace {

// One text, with the running count. QString::replace would do the replacing, but it does not
// say how many it replaced.
QString replaceCounting(const QString &text, const QString &find, const QString &replacement, int &count)
{
    // An empty find would match at every position without moving from forward, and the loop below
    // would not end.
    if (find.isEmpty())
        return text;
    QString result;
    qsizetype from = 0;
    qsizetype at = text.indexOf(find, from, Qt::CaseSensitive);
    if (at < 0)
        return text;
    while (at >= 0) {
        result.append(QStringView(text).mid(from, at - from));
        result.append(replacement);
        ++count;
        // The search goes on in the source text behind the match: replacing "aa" by "b" in "aaa"
        // gives "ba" and a count of 1.
        from = at + find.size();
        at = text.indexOf(find, from, Qt::CaseSensitive);
    }
    result.append(QStringView(text).mid(from));
    return result;
}

QList<NoteBlock> replaceInBlocks(const QList<NoteBlock> &blocks, const QString &find, const QString &replacement,
                                 int &count)
{
    QList<NoteBlock> replaced;
    replaced.reserve(blocks.size());
    // Blocks are rebuilt field by field, so a field added to NoteBlock has to be passed on here or
    // its value is lost.
    for (const NoteBlock &block : blocks)
        replaced.append(NoteBlock{block.id, block.type, replaceCounting(block.text, find, replacement, count),
                                  block.indent});
    return replaced;
}

QStringList replaceInLines(const QStringList &lines, const QString &find, const QString &replacement, int &count)
{
    QStringList replaced;
    replaced.reserve(lines.size());
    for (const QString &line : lines)
        replaced.append(replaceCounting(line, find, replacement, count));
    return replaced;
}

} // namespace

NoteReplacement replaceInNote(const Note &note, const QString &find, const QString &replacement)
{
    NoteReplacement result;
    int &count = result.count;
    result.title = replaceCounting(note.title, find, replacement, count);
    result.blocks = replaceInBlocks(note.blocks, find, replacement, count);
    result.summary = replaceInLines(note.summary, find, replacement, count);
    if (note.altGeneration) {
        const AltGeneration &alt = *note.altGeneration;
        AltGeneration replaced;
        replaced.style = alt.style;
        replaced.title = replaceCounting(alt.title, find, replacement, count);
        replaced.blocks = replaceInBlocks(alt.blocks, find, replacement, count);
        replaced.summary = replaceInLines(alt.summary, find, replacement, count);
        result.altGeneration = std::move(replaced);
    }
    if (note.rawTranscript)
        result.rawTranscript = replaceCounting(*note.rawTranscript, find, replacement, count);
    return result;
}

int countInNote(const Note &note, const QString &find)
{
    if (find.isEmpty())
        return 0;
    // Builds a full replacement and discards it, so counting costs about as much as replacing.
    return replaceInNote(note, find, find).count;
}

} // namespace orvane
