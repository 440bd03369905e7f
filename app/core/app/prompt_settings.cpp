/*
 * Holds the built-in instruction texts for three kinds of prompt and maps each kind to its field,
 * its key and its default. The same three-way switch appears in of, with, promptKey and
 * defaultPrompt, so a new kind needs a case in all four, as well as a place in
 * defaultPromptSettings. The texts are single strings made of adjacent literals.
 */
#include "core/app/prompt_settings.h"

namespace orvane {

using namespace Qt::Literals::StringLiterals;

namespace {

// The dashes are em dashes (U+2014); the symbols are U+221A, U+00B2 and U+00D7.
const QString kOutline =
    u"You are a note-taking assistant. Convert the raw transcript below into a clean, well-structured document "
    u"using clear section headings, short paragraphs, and bulleted or numbered lists where they fit the material. "
    u"Cover the ENTIRE transcript from start to finish: include every point the speaker made and do not drop, "
    u"shorten away, or invent content. Fix obvious transcription artifacts and punctuation. Write any mathematical "
    u"notation or symbols in plain text or Unicode (e.g. \u221A, \u00B2, \u00D7), not LaTeX. Output ONLY the "
    u"formatted document \u2014 no introduction or remarks such as \"Here is the document\"; begin directly with "
    u"the content."_s;

// Adjacent literals join with nothing between them, so the space that ends a piece keeps two words
// apart. This text asks for a fixed shape: a "# " title line, a blank line, then the prose.
const QString kProse =
    u"You are a transcription editor. Rewrite the raw transcript below as clean, well-formed prose. Keep "
    u"EVERYTHING the speaker said, in their original order, covering the entire transcript from beginning to end "
    u"\u2014 do not summarize, condense, paraphrase, reorder, or drop any point, and the result should be roughly "
    u"as long as the transcript. Fix punctuation and capitalization, and remove only filler words (\"um\", \"uh\", "
    u"repeated \"like\") and false starts. Group the sentences into several readable paragraphs, starting a new "
    u"paragraph whenever the topic or moment shifts \u2014 never return one long unbroken block of text. Write any "
    u"mathematical notation or symbols in plain text or Unicode (e.g. \u221A, \u00B2, \u00D7), not LaTeX. Begin "
    u"with a single title line written as a markdown \"# \" heading \u2014 at most 8 words, a short label rather "
    u"than a sentence, with no trailing punctuation \u2014 then a blank line, then the cleaned-up prose. Output ONLY "
    u"that (the title line, a blank line, then the prose) \u2014 no preamble and no remarks such as \"Here is the "
    u"cleaned-up version\"."_s;

// The explicit \n marks put the two numbered parts on lines of their own. The answer asked for is
// a bare title line without "# ", followed by "- " bullets.
const QString kSummary =
    u"You are a personal note-taking assistant. Read the text below and produce exactly:\n"
    u"1) A title: ONE short line of at most 8 words \u2014 a label, not a sentence, with no trailing punctuation.\n"
    u"2) Then 2-5 concise bullet points capturing the key ideas, one per line, each starting with \"- \".\n"
    u"Respond with only the title line followed by the bullets \u2014 no preamble, headings, or any other text."_s;

} // namespace

// The reference points into this object, so it must not outlive it; copy the text when calling
// this on a temporary.
const QString &PromptSettings::of(PromptKind kind) const
{
    switch (kind) {
    case PromptKind::outline:
        return promptOutline;
    case PromptKind::prose:
        return promptProse;
    case PromptKind::summary:
        return promptSummary;
    }
    // Reaching this is undefined behaviour in a release build, so a kind converted from a number
    // must be checked before it gets here.
    Q_UNREACHABLE();
    return promptOutline;
}

// Works on a copy and leaves this object as it was: replacing the prose text yields settings with
// the same outline and summary. A kind without a case would return the copy unchanged.
PromptSettings PromptSettings::with(PromptKind kind, const QString &text) const
{
    PromptSettings next = *this;
    switch (kind) {
    case PromptKind::outline:
        next.promptOutline = text;
        break;
    case PromptKind::prose:
        next.promptProse = text;
        break;
    case PromptKind::summary:
        next.promptSummary = text;
        break;
    }
    return next;
}

// Texts saved under one of these keys are found again only while its spelling stays the same.
QString promptKey(PromptKind kind)
{
    switch (kind) {
    case PromptKind::outline:
        return u"prompt_outline"_s;
    case PromptKind::prose:
        return u"prompt_prose"_s;
    case PromptKind::summary:
        return u"prompt_summary"_s;
    }
    Q_UNREACHABLE();
    return {};
}

QString defaultPrompt(PromptKind kind)
{
    switch (kind) {
    case PromptKind::outline:
        return kOutline;
    case PromptKind::prose:
        return kProse;
    case PromptKind::summary:
        return kSummary;
    }
    Q_UNREACHABLE();
    return {};
}

PromptSettings defaultPromptSettings()
{
    // The values are matched to the members by position. All three are strings, so a swapped order
    // would still compile and hand a kind the wrong text.
    return PromptSettings{kOutline, kProse, kSummary};
}

} // namespace orvane
