/*
 * Generates one long Markdown text and times three operations on it: the app's parser without
 * block ids, the same parser with a fresh id per block, and cmark on the same text in UTF-8. Each
 * round pushes one timing per side into the returned Row once the two warm-up rounds are over. The
 * figures with ids stay out of the comparison and reach the note as a median.
 */
#include "parse_row.h"

#include "core/text/markdown_parser.h"
#include "seeded_store.h"

#include <cmark.h>

using namespace Qt::StringLiterals;

namespace orvane::bench {

namespace {

// Compared with QString::size(), which counts UTF-16 units. The generated text is plain ASCII, so
// the same number holds for its UTF-8 bytes.
constexpr qsizetype kTextBytes = 1024 * 1024;

// A long note in the dialect: headings, paragraphs over several lines, nested bullets, tasks,
// numbered items, quotes, code, tables and dividers, in the proportions of generated notes.
QString markdownText()
{
    TextSource text(11);
    QString out;
    int section = 0;
    // The size is tested between sections, so the text ends with a complete section and runs
    // slightly past the limit.
    while (out.size() < kTextBytes) {
        ++section;
        out += QStringLiteral("## ") + text.words(text.uniform(2, 5)) + u"\n\n"_s;
        for (int p = 0; p < 2; ++p)
            out += text.words(12) + u'\n' + text.words(10) + u'\n' + text.words(8) + u"\n\n"_s;
        // The indent goes 0, 2, 0, 2 spaces, so the second and fourth bullets nest under the one
        // before them.
        for (int b = 0; b < 4; ++b)
            out += QString(2 * (b % 2), u' ') + QStringLiteral("- ") + text.words(text.uniform(4, 12)) + u'\n';
        out += u'\n';
        for (int t = 0; t < 3; ++t)
            out += QStringLiteral("- [") + (t % 2 ? u'x' : u' ') + QStringLiteral("] ") + text.words(6) + u'\n';
        out += u'\n';
        for (int n = 1; n <= 3; ++n)
            out += QString::number(n) + QStringLiteral(". ") + text.words(text.uniform(5, 10)) + u'\n';
        out += u'\n' + QStringLiteral("> ") + text.words(14) + u"\n\n"_s;
        // The rarer parts depend on the section number: section 12 gets code and a table, section
        // 15 code and a divider.
        if (section % 3 == 0) {
            out += QStringLiteral("```python\n");
            // Joining the four words with underscores gives one identifier, so each line reads as
            // an assignment.
            for (int c = 0; c < 5; ++c)
                out += QStringLiteral("    ") + text.words(4).replace(u' ', u'_') + QStringLiteral(" = ") +
                       QString::number(c) + u'\n';
            out += QStringLiteral("```\n\n");
        }
        if (section % 4 == 0) {
            out += QStringLiteral("| ") + text.words(1) + QStringLiteral(" | ") + text.words(1) + QStringLiteral(" |\n");
            out += QStringLiteral("| --- | --- |\n");
            for (int r = 0; r < 3; ++r)
                out += QStringLiteral("| ") + text.words(2) + QStringLiteral(" | ") + text.words(2) +
                       QStringLiteral(" |\n");
            out += u'\n';
        }
        if (section % 5 == 0)
            out += QStringLiteral("---\n\n");
    }
    return out;
}

} // namespace

Row measureParse(int runs)
{
    const QString text = markdownText();
    // Converted before any timing, so that cmark is not charged for the change of encoding.
    const QByteArray utf8 = text.toUtf8();
    Row row;
    row.work = QStringLiteral("parse 1 MB of Markdown (cmark)");
    row.goal.maxRatio = 2.0;
    qsizetype blocks = 0;
    Side withIds;
    // Rounds 0 and 1 are the warm-up, one in each order of the two sides.
    for (int i = 0; i < 2 + runs; ++i) {
        const bool counted = i >= 2;
        // As saving and importing parse: the blocks get their ids when they are stored.
        const auto project = [&] { blocks = parseMarkdown(text, true, ParsedBlockIds::none).blocks.size(); };
        // As a parse whose blocks are shown and toggled by id: for the notes only.
        const Timing minted = timeIt([&] { parseMarkdown(text, true, ParsedBlockIds::fresh); });
        if (counted)
            withIds.runs.push_back(minted);
        // The tree is freed inside the timed call, just as the project's parse result is destroyed
        // inside its own.
        const auto peer = [&] { cmark_node_free(cmark_parse_document(utf8.constData(), size_t(utf8.size()), 0)); };
        if (i % 2 == 0) {
            const Timing p = timeIt(project);
            const Timing q = timeIt(peer);
            if (counted) {
                row.project.runs.push_back(p);
                row.peer.runs.push_back(q);
            }
        } else {
            const Timing q = timeIt(peer);
            const Timing p = timeIt(project);
            if (counted) {
                row.project.runs.push_back(p);
                row.peer.runs.push_back(q);
            }
        }
    }
    row.note = QStringLiteral("%1 runs each; %2 characters, %3 blocks; the parse as saving uses it (no block ids); "
                              "with a fresh id for every block: %4 ms")
                   .arg(runs)
                   .arg(text.size())
                   .arg(blocks)
                   .arg(withIds.medianWall(), 0, 'f', 2);
    return row;
}

} // namespace orvane::bench
