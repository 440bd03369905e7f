/*
 * Chooses the source text by testing the target style first, then the note's own body, then its
 * alternate.
 */
#include "core/pipeline/regeneration.h"

#include "platform/text/trim.h"

namespace orvane {

QString generationSource(const RegenerationNote &note, NoteStyle targetStyle, const QString &rawTranscript)
{
    if (targetStyle == NoteStyle::prose)
        return rawTranscript;
    if (note.style == NoteStyle::prose)
        return _blocksText(note.blockTexts);
    // An empty altStyle never equals prose, so a note without an alternate falls through.
    if (note.altStyle == NoteStyle::prose)
        return _blocksText(note.altBlockTexts);
    return rawTranscript;
}

QString _blocksText(const QStringList &blockTexts)
{
    QStringList kept;
    for (const QString &text : blockTexts) {
        // Only the test trims; a kept text retains its outer white space.
        if (!trimWs(text).isEmpty())
            kept.append(text);
    }
    return kept.join(QStringLiteral("\n\n"));
}

} // namespace orvane
