/*
 * Turns a note's text into a flat list of typed blocks plus a title, in one forward pass.
 * parseMarkdown runs a throwaway BlockParser, whose loop hands each position to line(); that tries
 * its rules in a fixed order, the first match winning, and returns the index to go on from.
 * Paragraph and code lines wait in members until flushParagraph or closeCode makes a block of
 * them. A rule that adds a block must therefore flush the paragraph first, or the blocks would
 * leave text order.
 */
#include "core/text/markdown_parser.h"

#include "core/text/markdown_table.h"
#include "platform/text/ecma_regex.h"
#include "platform/text/trim.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace orvane {

namespace {

struct Patterns {
    // At most one word may follow the marks: "~~~ a b" does not open a fence and falls through to
    // the later rules.
    EcmaRegex fence{u"^(`{3,}|~{3,})\\s*([A-Za-z0-9+#._-]*)\\s*$"_s};
    // A closing line takes no language, and its length is not compared with the opening: five
    // marks are closed by three of the same kind.
    EcmaRegex backtickClose{u"^`{3,}\\s*$"_s};
    EcmaRegex tildeClose{u"^~{3,}\\s*$"_s};
    EcmaRegex heading{u"^(#{1,6})\\s+(.*)$"_s};
    EcmaRegex thematicBreak{u"^(?:-{3,}|\\*{3,}|_{3,})$"_s};
    EcmaRegex ordered{u"^\\d+[.)]\\s+(.*)$"_s};
};

const Patterns &patterns()
{
    static const Patterns p;
    return p;
}

// Each pattern needs a certain first character, and so does a table row (a pipe somewhere). Most
// lines are plain text: testing that first keeps the regular expressions off them, and a line
// that passes still goes through the pattern itself.
bool mayBeFence(const QString &t)
{
    // The size test also keeps front() off an empty string. The filter must accept every line the
    // pattern accepts, so the two change together.
    return t.size() >= 3 && (t.front() == u'`' || t.front() == u'~');
}

bool mayBeHeading(const QString &t)
{
    return t.startsWith(u'#');
}

bool mayBeBreak(const QString &t)
{
    return t.size() >= 3 && (t.front() == u'-' || t.front() == u'*' || t.front() == u'_');
}

bool mayBeOrdered(const QString &t)
{
    return !t.isEmpty() && t.front() >= u'0' && t.front() <= u'9';
}

// One pass over the lines; the state the rules share.
class BlockParser
{
public:
    BlockParser(bool extractTitle, ParsedBlockIds ids)
        : m_extractTitle(extractTitle)
        , m_ids(ids)
    {
    }

    ParsedMarkdown parse(const QString &text)
    {
        // Splitting gives at least one line even for empty text, which then yields no blocks and
        // the title "Untitled".
        const QStringList lines = QString(text).replace(u"\r\n"_s, u"\n"_s).split(u'\n');
        qsizetype i = 0;
        while (i < lines.size())
            i = line(lines, i);
        // A fence still open at the end of the text keeps everything after it as code.
        if (m_inCode)
            closeCode();
        flushParagraph();

        ParsedMarkdown result;
        if (m_title)
            result.title = *m_title;
        else if (!m_blocks.isEmpty())
            result.title = m_blocks.first().text;
        else
            result.title = u"Untitled"_s;
        result.blocks = std::move(m_blocks);
        return result;
    }

private:
    // Classifies lines[i]; returns the index of the next line to classify.
    qsizetype line(const QStringList &lines, qsizetype i)
    {
        const Patterns &re = patterns();
        // l keeps the leading whitespace, needed for code lines and list depth; t drops it, so the
        // other rules match indented lines too.
        const QString l = trimWsEnd(lines.at(i));
        const QString t = trimWs(l);

        // Comes before every other rule, so blank lines, "# " lines and list markers inside a
        // fence stay code.
        if (m_inCode) {
            if (mayBeFence(t) && m_closeFence->test(t))
                closeCode();
            else
                m_code.append(l);
            return i + 1;
        }
        if (mayBeFence(t)) {
            if (const EcmaMatch fence = re.fence.match(t); fence.hasMatch()) {
                flushParagraph();
                m_lang = fence.captured(2);
                m_closeFence = fence.captured(1).startsWith(u'`') ? &re.backtickClose : &re.tildeClose;
                m_inCode = true;
                return i + 1;
            }
        }
        if (t.isEmpty()) {
            flushParagraph();
            return i + 1;
        }
        // The title line neither makes a block nor ends the paragraph around it.
        if (m_extractTitle && !m_title && t.startsWith(u"# "_s)) {
            // Only the first such line gets here; a later "# " line becomes a level 1 heading.
            m_title = trimWs(t.mid(2));
            return i + 1;
        }
        if (mayBeHeading(t)) {
            if (const EcmaMatch heading = re.heading.match(t); heading.hasMatch()) {
                flushParagraph();
                // Levels 5 and 6 are stored as 4: "###### x" has six marks and gives level 4.
                const int level = std::clamp(int(heading.captured(1).size()), 1, 4);
                add(NoteBlockType::heading, trimWs(heading.captured(2)), level);
                return i + 1;
            }
        }
        if (mayBeBreak(t) && re.thematicBreak.test(t)) {
            flushParagraph();
            // A break before any block is dropped. The flush above comes first so that a waiting
            // paragraph counts as a block.
            if (!m_blocks.isEmpty())
                add(NoteBlockType::divider, QString());
            return i + 1;
        }
        if (mayBeOrdered(t)) {
            if (const EcmaMatch item = re.ordered.match(t); item.hasMatch()) {
                flushParagraph();
                // The number itself is not kept: "7) x" gives the text "x". Depth is read from l
                // because t has lost its indentation.
                add(NoteBlockType::numbered, trimWs(item.captured(1)), markdownIndentOf(l));
                return i + 1;
            }
        }
        if (t.startsWith(u"- "_s) || t.startsWith(u"* "_s)) {
            flushParagraph();
            add(NoteBlockType::bullet, trimWs(t.mid(2)), markdownIndentOf(l));
            return i + 1;
        }
        if (t.startsWith(u"> "_s)) {
            flushParagraph();
            add(NoteBlockType::quote, trimWs(t.mid(2)));
            return i + 1;
        }
        const std::optional<QString> next = i + 1 < lines.size() ? std::optional(lines.at(i + 1)) : std::nullopt;
        if (t.contains(u'|') && isTableStart(t, next)) {
            flushParagraph();
            // Once a table has begun, only a blank line or one without an unescaped pipe ends it,
            // so "- a | b" becomes a row here. The first row must pass that test too: returning i
            // unchanged would make parse loop forever.
            QStringList rows;
            qsizetype j = i;
            for (; j < lines.size(); ++j) {
                const QString row = trimWs(lines.at(j));
                if (row.isEmpty() || !hasUnescapedPipe(row))
                    break;
                rows.append(row);
            }
            add(NoteBlockType::table, rows.join(u'\n'));
            // The line that ended the table is classified like any other.
            return j;
        }
        m_paragraph.append(t);
        return i + 1;
    }

    // For a heading, indent carries the level.
    void add(NoteBlockType type, const QString &text, int indent = 0)
    {
        m_blocks.append(m_ids == ParsedBlockIds::fresh ? newNoteBlock(type, text, indent)
                                                       : NoteBlock{QString(), type, text, indent});
    }

    void flushParagraph()
    {
        if (m_paragraph.isEmpty())
            return;
        // Source line breaks become single spaces, so "a" and "b" on adjacent lines give "a b".
        add(NoteBlockType::paragraph, trimWs(m_paragraph.join(u' ')));
        m_paragraph.clear();
    }

    void closeCode()
    {
        add(NoteBlockType::code, NoteBlock::joinCode(m_lang, m_code.join(u'\n')));
        m_code.clear();
        m_inCode = false;
    }

    const bool m_extractTitle;
    const ParsedBlockIds m_ids;
    QList<NoteBlock> m_blocks;
    QStringList m_paragraph;
    QStringList m_code;
    bool m_inCode = false;
    QString m_lang;
    // Points into the static patterns; set whenever m_inCode is true.
    const EcmaRegex *m_closeFence = nullptr;
    std::optional<QString> m_title;
};

} // namespace

ParsedMarkdown parseMarkdown(const QString &text, bool extractTitle, ParsedBlockIds ids)
{
    return BlockParser(extractTitle, ids).parse(text);
}

int markdownIndentOf(const QString &line)
{
    qsizetype width = 0;
    for (const QChar c : line) {
        if (c == u' ')
            width += 1;
        else if (c == u'\t')
            width += 2;
        else
            break;
    }
    // A tab and a space make 3, halved to depth 1; twelve spaces make 6, capped at 4.
    return int(std::min<qsizetype>(width / 2, 4));
}

} // namespace orvane
