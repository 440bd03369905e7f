/*
 * Builds each request by plain concatenation: instruction first, then the label and the material
 * exactly as given, without trimming or shortening. The label check is separate and only reads the
 * transcript.
 */
#include "core/pipeline/prompts.h"

#include "platform/text/ecma_regex.h"

namespace orvane {

const QString kTitlePrompt = QStringLiteral(
    "Write a title for the note below: ONE short line of at most 8 words \u2014 a label, not a sentence, with no "
    "trailing punctuation. Respond with only that title line \u2014 no preamble, no quotes, no explanation.");

const QString kRetryNudge = QStringLiteral(
    "(Important: produce the COMPLETE output described above \u2014 not just a heading or title.)");

QString buildStructurePrompt(const QString &transcript, NoteStyle style, const QString &outlinePrompt,
                             const QString &prosePrompt)
{
    const QString &prompt = style == NoteStyle::prose ? prosePrompt : outlinePrompt;
    return prompt + QStringLiteral("\n\nTranscript:\n") + transcript;
}

QString buildSummaryPrompt(const QString &text, const QString &summaryPrompt)
{
    return summaryPrompt + QStringLiteral("\n\nText:\n") + text;
}

QString buildTitlePrompt(const QString &text)
{
    return kTitlePrompt + QStringLiteral("\n\nNote:\n") + text;
}

bool transcriptHasSpeakers(const QString &transcript)
{
    // Multiline lets ^ match after each line break, so a label is found on a later line too;
    // "Speaker 12:" matches, "Speaker A:" does not.
    static const EcmaRegex speakerPrefix(QStringLiteral(R"(^Speaker \d+:)"), EcmaRegex::Multiline);
    return speakerPrefix.test(transcript);
}

} // namespace orvane
