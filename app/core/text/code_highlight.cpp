/*
 * Turns a code block into coloured spans in two steps: find a tree of classed nodes, then reduce
 * its class names to the app's own set. Both highlightCode overloads go through highlightOnWorker,
 * which checks the length, queues the work on a single-thread pool and awaits the result. On that
 * thread highlightNodes tries the block's language and then the candidates, and highlightSpans
 * rewrites the tree it picked. An exception on the worker becomes an empty optional.
 */
#include "core/text/code_highlight.h"

#include "core/text/source_highlighter.h"
#include "platform/text/ecma_regex.h"
#include "platform/text/trim.h"

#include <QCoreApplication>
#include <QCoroFuture>
#include <QSet>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrent>

#include <exception>

using namespace Qt::StringLiterals;

namespace orvane {

namespace {

// Hashed copy of highlightClassNames() for the lookup in spanClass; a name added to that list is
// accepted here without further change.
const QSet<QString> &vocabulary()
{
    static const QSet<QString> names(highlightClassNames().cbegin(), highlightClassNames().cend());
    return names;
}

// Words that stand before "(" without calling anything.
const QSet<QString> &notCalls()
{
    static const QSet<QString> words{
        u"if"_s,     u"for"_s,   u"while"_s,  u"switch"_s, u"foreach"_s, u"catch"_s, u"return"_s,
        u"do"_s,     u"else"_s,  u"when"_s,   u"with"_s,   u"lock"_s,    u"using"_s, u"await"_s,
        u"yield"_s,  u"throw"_s, u"typeof"_s, u"sizeof"_s, u"nameof"_s,  u"new"_s,   u"in"_s,
        u"is"_s,     u"as"_s,    u"and"_s,    u"or"_s,     u"not"_s,
    };
    return words;
}

HlSpan plainSpan(const QString &text)
{
    return HlSpan{text, std::nullopt, std::nullopt};
}

// Highlighting has a thread of its own: detection can keep it busy for seconds on a long block,
// and the library takes one caller at a time, so requests queue here instead of holding threads
// of the shared pool. Like the shared pool, it is drained when the application object goes
// (requests not yet started are dropped), before anything it uses is torn down.
QThreadPool &highlightPool()
{
    // The pool is never deleted, so no destructor waits for its thread at exit; the post routine
    // does the waiting. Its lambda captures nothing, as qAddPostRoutine takes a plain function
    // pointer, and so reaches the pool through highlightPool().
    static QThreadPool *const pool = [] {
        auto *created = new QThreadPool;
        created->setMaxThreadCount(1);
        qAddPostRoutine([] {
            highlightPool().clear();
            highlightPool().waitForDone();
        });
        return created;
    }();
    return *pool;
}

// Here inFn describes the nodes around this one. The title case comes before the vocabulary check,
// which would otherwise pass it through unchanged inside a function.
std::optional<QString> spanClass(const std::optional<QString> &className, bool inFn)
{
    if (!className)
        return std::nullopt;
    if (*className == u"title"_s)
        return inFn ? u"title.function"_s : u"title"_s;
    if (vocabulary().contains(*className))
        return className;
    return std::nullopt;
}

} // namespace

const QStringList &highlightClassNames()
{
    static const QStringList names{
        u"comment"_s,      u"quote"_s,   u"keyword"_s, u"built_in"_s, u"literal"_s,  u"selector-tag"_s,
        u"section"_s,      u"string"_s,  u"meta-string"_s, u"regexp"_s, u"addition"_s, u"number"_s,
        u"symbol"_s,       u"bullet"_s,  u"link"_s,    u"type"_s,     u"attr"_s,     u"attribute"_s,
        u"name"_s,         u"tag"_s,     u"meta"_s,    u"class"_s,    u"title"_s,    u"title.function"_s,
    };
    return names;
}

const QStringList &highlightCandidates()
{
    static const QStringList languages{
        u"cs"_s,     u"java"_s, u"cpp"_s,  u"c"_s,      u"javascript"_s, u"typescript"_s, u"dart"_s,
        u"python"_s, u"go"_s,   u"rust"_s, u"kotlin"_s, u"swift"_s,      u"ruby"_s,       u"php"_s,
        u"sql"_s,    u"json"_s, u"yaml"_s, u"bash"_s,   u"xml"_s,        u"css"_s,
    };
    return languages;
}

std::optional<HlResult> _parseSafe(const SyntaxHighlighter &highlighter, const QString &code, const QString &language)
{
    if (language.isEmpty())
        return std::nullopt;
    try {
        return highlighter.parse(code, language);
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

bool _hasHighlight(const QList<HlNode> &nodes)
{
    for (const HlNode &node : nodes) {
        if (node.className || (node.children && _hasHighlight(*node.children)))
            return true;
    }
    return false;
}

std::optional<QList<HlNode>> highlightNodes(const QString &code, const QString &language,
                                            const SyntaxHighlighter &highlighter)
{
    if (code.size() > kMaxHighlightLength)
        return std::nullopt;
    const std::optional<HlResult> named = _parseSafe(highlighter, code, trimWs(language).toLower());
    // A named language that yields a classed node wins outright, whatever its relevance, and the
    // candidates are not run.
    if (named && _hasHighlight(named->nodes))
        return named->nodes;

    // Each candidate is a full parse of the code, so this fallback can cost twenty of them.
    // Relevances 3, 5, 5 leave the second candidate in best, and a relevance of 0 still wins when
    // no other candidate has a classed node.
    std::optional<HlResult> best;
    for (const QString &candidate : highlightCandidates()) {
        std::optional<HlResult> result = _parseSafe(highlighter, code, candidate);
        if (!result || result->nodes.isEmpty() || !_hasHighlight(result->nodes))
            continue;
        // Strictly greater: on equal relevance the earlier language stays.
        if (!best || result->relevance > best->relevance)
            best = std::move(result);
    }
    if (!best)
        return std::nullopt;
    return best->nodes;
}

std::optional<QList<HlNode>> highlightNodes(const QString &code, const QString &language)
{
    return highlightNodes(code, language, sourceHighlighter());
}

QList<HlSpan> highlightSpans(const QList<HlNode> &nodes, bool inFn)
{
    QList<HlSpan> spans;
    for (const HlNode &node : nodes) {
        // The flag stays on at every depth below a function node. That node's own class is not in
        // the vocabulary, so its group carries no class, yet the titles inside it still become
        // title.function.
        const bool childrenInFn = inFn || node.className == u"function"_s;
        const std::optional<QString> className = spanClass(node.className, inFn);
        if (!node.value) {
            // A group without children gives no span, as it holds no characters.
            if (node.children && !node.children->isEmpty())
                spans.append(HlSpan{std::nullopt, className, highlightSpans(*node.children, childrenInFn)});
        } else if (!node.className) {
            spans.append(_withCallSites(*node.value));
        } else {
            // A class outside the vocabulary ends up here too: the leaf becomes plain and is not
            // searched for calls.
            spans.append(HlSpan{node.value, className, std::nullopt});
        }
    }
    return spans;
}

QList<HlSpan> _withCallSites(const QString &text)
{
    // The lookahead keeps white space and the bracket out of the match, so they open the next
    // plain piece: "x = foo (1)" gives "x = ", "foo" and " (1)".
    static const EcmaRegex callRe(u"[A-Za-z_]\\w*(?=\\s*\\()"_s);
    QList<HlSpan> spans;
    if (text.contains(u'(')) {
        qsizetype emittedTo = 0;
        for (const EcmaMatch &m : callRe.allMatches(text)) {
            const QString name = m.captured();
            // A skipped word leaves emittedTo where it was, so the word goes out with the next
            // plain piece: "if (f(x))" splits into "if (", "f" and "(x))".
            if (notCalls().contains(name))
                continue;
            if (m.capturedStart() > emittedTo)
                spans.append(plainSpan(text.mid(emittedTo, m.capturedStart() - emittedTo)));
            spans.append(HlSpan{name, u"title.function"_s, std::nullopt});
            emittedTo = m.capturedEnd();
        }
        // Still empty when every match was a skipped word; the text then falls through to the
        // single plain span.
        if (!spans.isEmpty()) {
            if (emittedTo < text.size())
                spans.append(plainSpan(text.mid(emittedTo)));
            return spans;
        }
    }
    return {plainSpan(text)};
}

namespace {

// `engine` none: the app's highlighter, made on the worker the first time (it reads its files).
QCoro::Task<std::optional<QList<HlSpan>>> highlightOnWorker(QString code, QString language,
                                                            const SyntaxHighlighter *engine)
{
    // Too long to colour: no worker at all.
    if (code.size() > kMaxHighlightLength)
        co_return std::nullopt;
    auto working = QtConcurrent::run(&highlightPool(), [engine, code, language]() -> std::optional<QList<HlSpan>> {
        try {
            // sourceHighlighter() is called outside _parseSafe, so the catch below is what turns a
            // throw from it into no result.
            const std::optional<QList<HlNode>> nodes =
                highlightNodes(code, language, engine ? *engine : sourceHighlighter());
            if (!nodes)
                return std::nullopt;
            return highlightSpans(*nodes);
        } catch (const std::exception &) {
            // Out of memory, say: the block shows as plain text.
            return std::nullopt;
        }
    });
    co_return co_await working;
}

} // namespace

QCoro::Task<std::optional<QList<HlSpan>>> highlightCode(QString code, QString language)
{
    auto highlighting = highlightOnWorker(std::move(code), std::move(language), nullptr);
    co_return co_await std::move(highlighting);
}

QCoro::Task<std::optional<QList<HlSpan>>> highlightCode(QString code, QString language,
                                                         const SyntaxHighlighter &highlighter)
{
    auto highlighting = highlightOnWorker(std::move(code), std::move(language), &highlighter);
    co_return co_await std::move(highlighting);
}

} // namespace orvane
