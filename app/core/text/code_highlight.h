#pragma once

// Syntax colouring of code blocks. A syntax highlighter gives a tree of classed pieces of the
// code, in the block's language or, failing that, in the best fitting of twenty candidate
// languages; highlightSpans turns the tree into HlSpans with a fixed vocabulary of class names
// and marks function calls in unclassed text. The reading pane colours each class from the
// theme; the print writer wraps each classed span in an element of class "hl-<name>" ("." as
// "-"). Without a result the callers show the code as plain text.
//
//   const std::optional<QList<HlSpan>> spans = co_await highlightCode(code.body, code.lang);
//
// highlightCode works on a worker thread of its own; highlightNodes and highlightSpans are the
// steps behind it.

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace orvane {

/// One node of a highlighter's tree: a leaf with a text value, or a group of children. Class
/// names are the highlighter's own; highlightSpans keeps those of the app's vocabulary.
struct HlNode {
    std::optional<QString> className;
    /// The characters of a leaf; none for a group.
    std::optional<QString> value;
    /// A group's nodes; none for a leaf.
    std::optional<QList<HlNode>> children;
};

/// A highlighter's answer for one language: how well the code fits it (higher is better) and the
/// tree.
struct HlResult {
    int relevance = 0;
    QList<HlNode> nodes;
};

/// A syntax highlighter. Implementations may be called from any thread.
class SyntaxHighlighter
{
public:
    virtual ~SyntaxHighlighter() = default;
    /// The tree of `code` in `language` (a lower-case name). Throws for a language it does not
    /// know or when the code cannot be highlighted.
    virtual HlResult parse(const QString &code, const QString &language) const = 0;
};

/// One highlighted piece of code.
struct HlSpan {
    /// The characters of a leaf; none for a span that only groups children.
    std::optional<QString> text;
    /// One of highlightClassNames(); none for plain text.
    std::optional<QString> className;
    /// The spans a group holds; none for a leaf.
    std::optional<QList<HlSpan>> children;
};

/// Code longer than this many UTF-16 units is not highlighted.
inline constexpr qsizetype kMaxHighlightLength = 100000;

/// The 24 class names a span may carry; any other class of the highlighter is dropped to plain.
const QStringList &highlightClassNames();
/// The languages tried, in order, when the block's own language gives nothing.
const QStringList &highlightCandidates();

/// The highlighter's tree of `code` in `language` (trimmed and lower-cased) when it holds a
/// classed node; otherwise (no, unknown or unfitting language) the tree of the candidate with the
/// highest relevance that holds one, the earlier candidate on equal relevance. None when nothing
/// holds a classed node or the code is longer than kMaxHighlightLength.
std::optional<QList<HlNode>> highlightNodes(const QString &code, const QString &language,
                                            const SyntaxHighlighter &highlighter);
/// highlightNodes with the app's highlighter (GNU Source-highlight).
std::optional<QList<HlNode>> highlightNodes(const QString &code, const QString &language);

/// The spans of a highlighter's tree: classes outside the vocabulary become plain, a "title"
/// inside a "function" node (`inFn`) becomes "title.function", and in unclassed text an
/// identifier directly before "(" becomes a "title.function" span (_withCallSites).
QList<HlSpan> highlightSpans(const QList<HlNode> &nodes, bool inFn = false);

/// highlightNodes then highlightSpans with the app's highlighter, off the calling thread (one
/// request at a time, in order); none when the code cannot be highlighted.
QCoro::Task<std::optional<QList<HlSpan>>> highlightCode(QString code, QString language);
/// As above with `highlighter`, which must outlive the task.
QCoro::Task<std::optional<QList<HlSpan>>> highlightCode(QString code, QString language,
                                                         const SyntaxHighlighter &highlighter);

/// The highlighter's result, or none for the empty language (the highlighter is not asked) and
/// when it fails.
std::optional<HlResult> _parseSafe(const SyntaxHighlighter &highlighter, const QString &code,
                                   const QString &language);
/// True when any node, at any depth, has a class name.
bool _hasHighlight(const QList<HlNode> &nodes);
/// Plain text split so that each identifier directly followed (after optional white space) by
/// "(" is a "title.function" span, unless it is a word such as "if", "return" or "new"; text
/// without a call is one plain span.
QList<HlSpan> _withCallSites(const QString &text);

} // namespace orvane
