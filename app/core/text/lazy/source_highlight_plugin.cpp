// The entries of the highlighting library (see core/text/highlight_plugin_api.h), over GNU
// Source-highlight. They are its only exported symbols; no exception leaves them.

#include "core/text/highlight_plugin_api.h"

#include <QStringList>

#include <srchilite/formatter.h>
#include <srchilite/formattermanager.h>
#include <srchilite/langdefmanager.h>
#include <srchilite/langmap.h>
#include <srchilite/regexrulefactory.h>
#include <srchilite/settings.h>
#include <srchilite/sourcehighlighter.h>

#include <exception>
#include <mutex>
#include <string>
#include <vector>

using namespace Qt::StringLiterals;

namespace orvane {

namespace {

// What a Source-highlight element becomes. "function" marks a called or defined identifier and
// becomes a "title" inside a "function" node; elements not listed (operators, brackets,
// variables, plain text) stay plain. "usertype" is the library's guess that a word before a
// declared name is a type; like the library's own styles we leave it plain, and it would
// otherwise outweigh real keywords when the language is detected. Our own definitions use some
// class names directly.
const QHash<QString, QString> &elementClasses()
{
    static const QHash<QString, QString> map{
        {u"keyword"_s, u"keyword"_s},
        {u"type"_s, u"type"_s},
        {u"classname"_s, u"title"_s},
        {u"function"_s, u"function"_s},
        {u"preproc"_s, u"meta"_s},
        {u"string"_s, u"string"_s},
        {u"specialchar"_s, u"string"_s},
        {u"value"_s, u"string"_s},
        {u"valquote"_s, u"string"_s},
        {u"regexp"_s, u"regexp"_s},
        {u"comment"_s, u"comment"_s},
        {u"todo"_s, u"comment"_s},
        {u"url"_s, u"link"_s},
        {u"number"_s, u"number"_s},
        {u"label"_s, u"symbol"_s},
        {u"atom"_s, u"symbol"_s},
        {u"attribute"_s, u"attr"_s},
        {u"key"_s, u"attr"_s},
        {u"keyquote"_s, u"attr"_s},
        {u"property"_s, u"attribute"_s},
        {u"selector"_s, u"selector-tag"_s},
        {u"predef_var"_s, u"built_in"_s},
        {u"predef_func"_s, u"built_in"_s},
        // Class names our own definitions use as element names.
        {u"literal"_s, u"literal"_s},
        {u"built_in"_s, u"built_in"_s},
        {u"meta"_s, u"meta"_s},
        {u"bullet"_s, u"bullet"_s},
        {u"attr"_s, u"attr"_s},
        {u"tag"_s, u"tag"_s},
        {u"name"_s, u"name"_s},
        {u"section"_s, u"section"_s},
    };
    return map;
}

bool countsForRelevance(const QString &className)
{
    return className == u"keyword"_s || className == u"built_in"_s || className == u"type"_s
        || className == u"title"_s || className == u"literal"_s;
}

struct Token {
    std::string element;
    std::string text;
};

// Collects what Source-highlight formats, element by element.
class RecordingFormatter : public srchilite::Formatter
{
public:
    RecordingFormatter(std::string element, std::vector<Token> *sink)
        : m_element(std::move(element))
        , m_sink(sink)
    {
    }

    void format(const std::string &text, const srchilite::FormatterParams *) override
    {
        m_sink->push_back({m_element, text});
    }

private:
    std::string m_element;
    std::vector<Token> *m_sink;
};

// One line as the UTF-8 that Source-highlight reads, with the UTF-16 offset of every byte
// offset. A byte inside a multi-byte character maps to the end of that character, so a piece
// boundary the library puts inside one never splits it.
struct Utf8Line {
    std::string bytes;
    std::vector<qsizetype> unitAt;

    explicit Utf8Line(QStringView line)
    {
        bytes.reserve(size_t(line.size()) * 3);
        unitAt.reserve(size_t(line.size()) * 3 + 1);
        for (qsizetype i = 0; i < line.size();) {
            const char16_t unit = line.at(i).unicode();
            char32_t codePoint = unit;
            qsizetype units = 1;
            const bool pair = QChar::isHighSurrogate(unit) && i + 1 < line.size()
                && QChar::isLowSurrogate(line.at(i + 1).unicode());
            if (pair) {
                codePoint = QChar::surrogateToUcs4(unit, line.at(i + 1).unicode());
                units = 2;
            } else if (QChar::isSurrogate(unit)) {
                codePoint = 0xFFFD;
            }
            const size_t first = bytes.size();
            append(codePoint);
            unitAt.push_back(i);
            for (size_t b = first + 1; b < bytes.size(); ++b)
                unitAt.push_back(i + units);
            i += units;
        }
        unitAt.push_back(line.size());
    }

private:
    void append(char32_t c)
    {
        if (c < 0x80) {
            bytes.push_back(char(c));
        } else if (c < 0x800) {
            bytes.push_back(char(0xC0 | (c >> 6)));
            bytes.push_back(char(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            bytes.push_back(char(0xE0 | (c >> 12)));
            bytes.push_back(char(0x80 | ((c >> 6) & 0x3F)));
            bytes.push_back(char(0x80 | (c & 0x3F)));
        } else {
            bytes.push_back(char(0xF0 | (c >> 18)));
            bytes.push_back(char(0x80 | ((c >> 12) & 0x3F)));
            bytes.push_back(char(0x80 | ((c >> 6) & 0x3F)));
            bytes.push_back(char(0x80 | (c & 0x3F)));
        }
    }
};

// Builds the node list: unclassed text between classed pieces is gathered into one leaf, as
// call sites are looked for in it.
class NodeBuilder
{
public:
    void add(const QString &text, const QString &element)
    {
        if (text.isEmpty())
            return;
        const auto found = elementClasses().constFind(element);
        if (found == elementClasses().cend()) {
            m_plain += text;
            return;
        }
        if (*found == u"function"_s) {
            flushPlain();
            m_relevance += int(text.size());
            const HlNode title{u"title"_s, text, std::nullopt};
            m_nodes.append(HlNode{u"function"_s, std::nullopt, QList<HlNode>{title}});
            return;
        }
        if (countsForRelevance(*found))
            m_relevance += int(text.size());
        // A line break between two pieces of one class (a comment or string over several lines)
        // belongs to them.
        const bool continues = !m_nodes.isEmpty() && m_nodes.last().className == *found && m_nodes.last().value
            && (m_plain.isEmpty() || m_plain == u"\n"_s);
        if (continues) {
            *m_nodes.last().value += m_plain + text;
            m_plain.clear();
            return;
        }
        flushPlain();
        m_nodes.append(HlNode{*found, text, std::nullopt});
    }

    void addPlain(const QString &text) { m_plain += text; }

    HlResult finish()
    {
        flushPlain();
        return HlResult{m_relevance, std::move(m_nodes)};
    }

private:
    void flushPlain()
    {
        if (m_plain.isEmpty())
            return;
        m_nodes.append(HlNode{std::nullopt, m_plain, std::nullopt});
        m_plain.clear();
    }

    QList<HlNode> m_nodes;
    QString m_plain;
    int m_relevance = 0;
};

// The library tries every rule from each position to the end of the line, so its time grows
// with the square of a line's length: a long line is given to it in pieces, cut after a blank
// where there is one. A piece boundary may split a token of such a line; its colours suffer, not
// its text.
constexpr qsizetype kMaxPieceLength = 256;

QList<QStringView> linePieces(QStringView line)
{
    QList<QStringView> pieces;
    while (line.size() > kMaxPieceLength) {
        qsizetype cut = kMaxPieceLength;
        for (qsizetype i = kMaxPieceLength; i > kMaxPieceLength / 2; --i) {
            if (line.at(i - 1) == u' ' || line.at(i - 1) == u'\t') {
                cut = i;
                break;
            }
        }
        if (line.at(cut - 1).isHighSurrogate())
            --cut;
        pieces.append(line.first(cut));
        line = line.sliced(cut);
    }
    pieces.append(line);
    return pieces;
}

// Highlights one piece of a line and adds its pieces to `nodes`. The library's pieces are
// expected to spell the input exactly; anything that does not is left plain.
void highlightPiece(srchilite::SourceHighlighter &highlighter, std::vector<Token> &tokens, QStringView piece,
                    NodeBuilder &nodes)
{
    const Utf8Line utf8(piece);
    tokens.clear();
    highlighter.highlightParagraph(utf8.bytes);
    size_t at = 0;
    for (const Token &token : tokens) {
        if (token.text.empty())
            continue;
        if (utf8.bytes.compare(at, token.text.size(), token.text) != 0)
            break;
        const size_t end = at + token.text.size();
        const qsizetype from = utf8.unitAt[at];
        nodes.add(piece.sliced(from, utf8.unitAt[end] - from).toString(), QString::fromStdString(token.element));
        at = end;
    }
    if (at < utf8.bytes.size())
        nodes.addPlain(piece.sliced(utf8.unitAt[at]).toString());
}

// The library keeps caches and global state of its own: one caller at a time, whatever the
// instance.
std::mutex &libraryMutex()
{
    static std::mutex mutex;
    return mutex;
}

// The definitions read so far, kept for the process like the library's own caches.
srchilite::LangDefManager &definitions()
{
    static srchilite::RegexRuleFactory ruleFactory;
    static srchilite::LangDefManager manager(&ruleFactory);
    return manager;
}

HlResult parse(const QString &dir, const QString &file, const QString &code)
{
    const std::lock_guard lock(libraryMutex());
    const srchilite::HighlightStatePtr state = definitions().getHighlightState(dir.toStdString(), file.toStdString());

    std::vector<Token> tokens;
    srchilite::FormatterManager formatters(
        srchilite::FormatterPtr(new RecordingFormatter(std::string(), &tokens)));
    for (auto it = elementClasses().cbegin(); it != elementClasses().cend(); ++it) {
        const std::string element = it.key().toStdString();
        formatters.addFormatter(element, srchilite::FormatterPtr(new RecordingFormatter(element, &tokens)));
    }
    srchilite::SourceHighlighter highlighter(state);
    highlighter.setFormatterManager(&formatters);
    highlighter.setOptimize(true);

    NodeBuilder nodes;
    const QStringList lines = code.split(u'\n');
    for (qsizetype l = 0; l < lines.size(); ++l) {
        if (l > 0)
            nodes.addPlain(u"\n"_s);
        // Multi-line constructs carry over: the highlighter keeps its state between calls.
        for (const QStringView piece : linePieces(lines.at(l)))
            highlightPiece(highlighter, tokens, piece, nodes);
    }
    return nodes.finish();
}

} // namespace

} // namespace orvane

extern "C" Q_DECL_EXPORT QString orvane_highlight_data_dir()
{
    const std::lock_guard lock(orvane::libraryMutex());
    return QString::fromStdString(srchilite::Settings::retrieveDataDir());
}

extern "C" Q_DECL_EXPORT QHash<QString, QString> orvane_highlight_languages(const QString &dir)
{
    const std::lock_guard lock(orvane::libraryMutex());
    QHash<QString, QString> names;
    try {
        srchilite::LangMap map(dir.toStdString(), "lang.map");
        map.open();
        for (const std::string &name : map.getLangNames())
            names.insert(QString::fromStdString(name), QString::fromStdString(map.getMappedFileName(name)));
    } catch (const std::exception &) {
        // Without the library's map only our own languages are known.
        names.clear();
    }
    return names;
}

extern "C" Q_DECL_EXPORT bool orvane_highlight_parse(const QString &dir, const QString &file, const QString &code,
                                                     orvane::HlResult *result, QString *error)
{
    try {
        *result = orvane::parse(dir, file, code);
        return true;
    } catch (const std::exception &failure) {
        *error = QString::fromUtf8(failure.what());
    }
    return false;
}
