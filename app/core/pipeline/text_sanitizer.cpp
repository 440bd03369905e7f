/*
 * Cleans generated text in a fixed order: literal newline escapes become line feeds, artifact
 * lines are dropped from both ends, and LaTeX is turned into plain characters. The escapes come
 * first because the line strippers split on real line feeds. Math between dollar signs gets the
 * full conversion, which also drops unknown commands; the whole text then gets only the conversion
 * of known commands. The patterns are function-local statics, built on first use and shared by
 * later calls.
 */
#include "core/pipeline/text_sanitizer.h"

#include "platform/text/trim.h"

#include <QRegularExpression>
#include <QStringList>

#include <array>

namespace orvane {

namespace {

// Patterns are written in ECMAScript's terms: `\s` is the white-space class of isWs and
// `\w`, `\b` are ASCII, spelled out so that no PCRE2 option changes them. `\A` and `\z` stand
// for ECMAScript's `^` and `$` without the multiline flag (PCRE2's `$` also matches before a
// final line feed).
QRegularExpression pattern(const QString &source)
{
    // Expands each \s in the source. Inside a bracket class only the class body is inserted, as in
    // [#>\s]; outside one it gets brackets of its own.
    const QString body = QString::fromUtf16(kWsClassBody);
    QString out;
    bool inClass = false;
    for (qsizetype i = 0; i < source.size(); ++i) {
        const QChar c = source.at(i);
        if (c == QLatin1Char('\\') && i + 1 < source.size()) {
            // An escape is consumed as a pair. An escaped bracket therefore does not change
            // inClass, and in \\sqrt the second backslash is not taken together with the s as
            // white space.
            const QChar next = source.at(++i);
            if (next == QLatin1Char('s')) {
                out += inClass ? body : QStringLiteral("[") + body + QStringLiteral("]");
            } else {
                out += c;
                out += next;
            }
            continue;
        }
        if (c == QLatin1Char('['))
            inClass = true;
        else if (c == QLatin1Char(']'))
            inClass = false;
        out += c;
    }
    return QRegularExpression(out);
}

const QRegularExpression &literalNewline()
{
    // Backslash-r-backslash-n, or backslash-n unless it begins the commands \neq or \nabla.
    static const QRegularExpression re(QStringLiteral(R"(\\r\\n|\\n(?!eq(?![A-Za-z0-9_])|abla(?![A-Za-z0-9_])))"));
    return re;
}

const QRegularExpression &thematicBreakLine()
{
    // Expects a trimmed line. The three or more marks must be the same and adjacent, so "- - -"
    // and "-*-" do not match.
    static const QRegularExpression re(QStringLiteral(R"(\A(?:-{3,}|\*{3,}|_{3,})\z)"));
    return re;
}

const QRegularExpression &mathSpan()
{
    // The negated class also matches line feeds, so a formula may span lines. Ordinary dollar
    // amounts can match too; the caller sorts those out.
    static const QRegularExpression re(QStringLiteral(R"(\$\$?([^\$]+?)\$\$?)"));
    return re;
}

template<typename Replacer>
QString replaceAll(const QString &text, const QRegularExpression &re, Replacer replacer)
{
    // Text between matches is copied from the original, and a replacement is not scanned again in
    // the same pass. Callers that handle nesting therefore repeat the call.
    QString out;
    qsizetype last = 0;
    QRegularExpressionMatchIterator it = re.globalMatch(text);
    if (!it.hasNext())
        return text;
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        out += QStringView(text).mid(last, m.capturedStart() - last);
        out += replacer(m);
        last = m.capturedEnd();
    }
    out += QStringView(text).mid(last);
    return out;
}

QString group1(const QRegularExpressionMatch &m)
{
    return m.captured(1);
}

QString restoreLiteralNewlines(const QString &text)
{
    if (!text.contains(QLatin1Char('\\')))
        return text;
    return replaceAll(text, literalNewline(), [](const QRegularExpressionMatch &) { return QStringLiteral("\n"); });
}

bool isBlankOrBreak(const QString &line)
{
    const QString t = trimWs(line);
    return t.isEmpty() || thematicBreakLine().match(t).hasMatch();
}

QString stripLeadingArtifacts(const QString &text)
{
    const QStringList lines = text.split(QLatin1Char('\n'));
    qsizetype first = 0;
    while (first < lines.size() && isBlankOrBreak(lines.at(first)))
        ++first;
    // When every line is an artifact, first equals the line count and the result is empty.
    return lines.mid(first).join(QLatin1Char('\n'));
}

bool isTrailingArtifact(const QString &line)
{
    if (isBlankOrBreak(line))
        return true;
    static const QRegularExpression leadingMarks = pattern(QStringLiteral(R"(\A[#>\s]+)"));
    static const QRegularExpression emphasis(QStringLiteral("[*_`]"));
    static const QRegularExpression trailingPunctuation = pattern(QStringLiteral(R"([.!:\s]+\z)"));
    // Emphasis must go before the punctuation, since closing asterisks would hide the stop from a
    // pattern anchored at the end. "> **End of document.**" loses "> ", then the asterisks, then
    // the stop, and matches in lower case.
    QString t = line;
    t.remove(leadingMarks);
    t.remove(emphasis);
    t.remove(trailingPunctuation);
    t = trimWs(t).toLower();
    return t == QStringLiteral("end of document") || t == QStringLiteral("end of the document");
}

QString stripTrailingArtifacts(const QString &text)
{
    QStringList lines = text.split(QLatin1Char('\n'));
    // Works upward one line at a time, so blank lines, breaks and end markers go in whatever order
    // they are stacked.
    while (!lines.isEmpty() && isTrailingArtifact(lines.last()))
        lines.removeLast();
    return trimWsEnd(lines.join(QLatin1Char('\n')));
}

bool looksMathy(const QString &text)
{
    return text.contains(QLatin1Char('\\')) || text.contains(QLatin1Char('{')) || text.contains(QLatin1Char('^'))
        || text.contains(QLatin1Char('_'));
}

// Pairs a command with its plain replacement. Both strings must end in a null, because
// QString::fromUtf16 is called without a length.
struct Symbol {
    const char16_t *command;
    const char16_t *character;
};

// Entry order matters: a command that begins with another listed command comes first.
constexpr std::array kSymbols{
    Symbol{u"\\times", u"\u00D7"},     Symbol{u"\\cdots", u"\u2026"},   Symbol{u"\\cdot", u"\u00B7"},
    Symbol{u"\\div", u"\u00F7"},       Symbol{u"\\pm", u"\u00B1"},      Symbol{u"\\mp", u"\u2213"},
    Symbol{u"\\leq", u"\u2264"},       Symbol{u"\\leftarrow", u"\u2190"}, Symbol{u"\\le", u"\u2264"},
    Symbol{u"\\geq", u"\u2265"},       Symbol{u"\\ge", u"\u2265"},      Symbol{u"\\neq", u"\u2260"},
    Symbol{u"\\approx", u"\u2248"},    Symbol{u"\\equiv", u"\u2261"},   Symbol{u"\\propto", u"\u221D"},
    Symbol{u"\\infty", u"\u221E"},     Symbol{u"\\rightarrow", u"\u2192"}, Symbol{u"\\Rightarrow", u"\u21D2"},
    Symbol{u"\\to", u"\u2192"},        Symbol{u"\\sum", u"\u03A3"},     Symbol{u"\\prod", u"\u220F"},
    Symbol{u"\\int", u"\u222B"},       Symbol{u"\\partial", u"\u2202"}, Symbol{u"\\nabla", u"\u2207"},
    Symbol{u"\\sqrt", u"\u221A"},      Symbol{u"\\alpha", u"\u03B1"},   Symbol{u"\\beta", u"\u03B2"},
    Symbol{u"\\gamma", u"\u03B3"},     Symbol{u"\\delta", u"\u03B4"},   Symbol{u"\\epsilon", u"\u03B5"},
    Symbol{u"\\theta", u"\u03B8"},     Symbol{u"\\lambda", u"\u03BB"},  Symbol{u"\\mu", u"\u03BC"},
    Symbol{u"\\pi", u"\u03C0"},        Symbol{u"\\rho", u"\u03C1"},     Symbol{u"\\sigma", u"\u03C3"},
    Symbol{u"\\tau", u"\u03C4"},       Symbol{u"\\phi", u"\u03C6"},     Symbol{u"\\omega", u"\u03C9"},
    Symbol{u"\\Delta", u"\u0394"},     Symbol{u"\\Sigma", u"\u03A3"},   Symbol{u"\\Omega", u"\u03A9"},
    Symbol{u"\\Phi", u"\u03A6"},       Symbol{u"\\ldots", u"\u2026"},   Symbol{u"\\dots", u"\u2026"},
    Symbol{u"\\degree", u"\u00B0"},
};

// Repeated replacements stop after this many passes: deeper nesting stays as it is.
constexpr int kMaxPasses = 5;

QString convertKnown(QString text)
{
    static const QRegularExpression textCommand =
        pattern(QStringLiteral(R"(\\(?:text|mathrm|mathbf|mathit|operatorname)\s*\{([^{}]*)\})"));
    static const QRegularExpression fraction = pattern(QStringLiteral(R"(\\frac\s*\{([^{}]*)\}\s*\{([^{}]*)\})"));
    static const QRegularExpression root = pattern(QStringLiteral(R"(\\sqrt\s*\{([^{}]*)\})"));

    // The argument may not contain braces, so a pass unwraps only the innermost command:
    // \text{\mathbf{x}} becomes \text{x}, then x.
    for (int i = 0; i < kMaxPasses && textCommand.match(text).hasMatch(); ++i)
        text = replaceAll(text, textCommand, group1);

    // Fractions and roots share a loop because either may sit inside the other. \frac{\sqrt{2}}{3}
    // first becomes \frac{√(2)}{3}, and the second pass gives (√(2))/(3). The parentheses keep the
    // operands grouped once the braces are gone.
    for (int i = 0; i < kMaxPasses; ++i) {
        const QString before = text;
        text = replaceAll(text, fraction, [](const QRegularExpressionMatch &m) {
            return QStringLiteral("(") + m.captured(1) + QStringLiteral(")/(") + m.captured(2) + QStringLiteral(")");
        });
        text = replaceAll(text, root, [](const QRegularExpressionMatch &m) {
            return QStringLiteral("\u221A(") + m.captured(1) + QStringLiteral(")");
        });
        if (text == before)
            break;
    }

    // Must follow the root pattern: replacing the bare \sqrt first would leave √{2}, which that
    // pattern no longer recognises.
    for (const Symbol &symbol : kSymbols)
        text.replace(QString::fromUtf16(symbol.command), QString::fromUtf16(symbol.character));
    return text;
}

QString sup(const QString &text)
{
    // The two arrays run in parallel, so a new character needs an entry at the same index in both.
    // The scan ends at the null of kFrom, and unlisted characters stay as they are: "2k" becomes
    // "²k".
    static constexpr char16_t kFrom[] = u"0123456789+-ni";
    static constexpr char16_t kTo[] = u"\u2070\u00B9\u00B2\u00B3\u2074\u2075\u2076\u2077\u2078\u2079\u207A\u207B\u207F\u2071";
    QString out = text;
    for (QChar &c : out) {
        for (std::size_t i = 0; kFrom[i]; ++i) {
            if (c.unicode() == kFrom[i]) {
                c = QChar(kTo[i]);
                break;
            }
        }
    }
    return out;
}

QString latexToPlain(const QString &inner)
{
    static const QRegularExpression bracedSuperscript(QStringLiteral(R"(\^\{([^{}]*)\})"));
    static const QRegularExpression charSuperscript(QStringLiteral(R"(\^([A-Za-z0-9_]))"));
    static const QRegularExpression bracedSubscript(QStringLiteral(R"(_\{([^{}]*)\})"));
    static const QRegularExpression commandWithArgument = pattern(QStringLiteral(R"(\\[a-zA-Z]+\s*\{([^{}]*)\})"));
    static const QRegularExpression commandName(QStringLiteral(R"(\\[a-zA-Z]+)"));
    static const QRegularExpression whiteSpaceRun = pattern(QStringLiteral(R"(\s+)"));

    // Known commands must become characters first, because the steps below delete the command
    // names that are left. In x^{2} \leq \foo{y} the sign becomes ≤, the exponent is raised, and
    // \foo is unwrapped to y, giving x² ≤ y.
    QString text = convertKnown(inner);
    auto superscript = [](const QRegularExpressionMatch &m) { return sup(m.captured(1)); };
    text = replaceAll(text, bracedSuperscript, superscript);
    // Without braces only one character is raised, as in LaTeX: x^10 gives x¹0, while x^{10} gives
    // x¹⁰.
    text = replaceAll(text, charSuperscript, superscript);
    // Subscripts keep the underscore and lose only their braces: a_{ij} becomes a_ij.
    text = replaceAll(text, bracedSubscript, [](const QRegularExpressionMatch &m) {
        return QStringLiteral("_") + m.captured(1);
    });
    // Unwraps from the inside out and keeps the argument, so \vec{\hat{x}} needs two passes to
    // become x.
    for (int i = 0; i < kMaxPasses; ++i) {
        const QString before = text;
        text = replaceAll(text, commandWithArgument, group1);
        if (text == before)
            break;
    }
    // Deleting names before the loop above would leave it no command to match; here it clears
    // those without an argument.
    text.remove(commandName);
    text.remove(QLatin1Char('{'));
    text.remove(QLatin1Char('}'));
    // Closes the gaps left by deleted commands and joins a formula written over several lines into
    // one.
    text = replaceAll(text, whiteSpaceRun, [](const QRegularExpressionMatch &) { return QStringLiteral(" "); });
    return trimWs(text);
}

} // namespace

QString sanitizeGeneratedText(const QString &input)
{
    QString text = trimWs(input);
    text = restoreLiteralNewlines(text);
    // A restored line feed may now stand at either end, which the first trim could not see.
    text = trimWs(text);
    text = stripLeadingArtifacts(text);
    text = stripTrailingArtifacts(text);
    // Without a backslash or a dollar sign neither conversion below has anything to match.
    if (!text.contains(QLatin1Char('\\')) && !text.contains(QLatin1Char('$')))
        return text;
    text = replaceAll(text, mathSpan(), [](const QRegularExpressionMatch &m) {
        const QString inner = m.captured(1);
        // In "$5 and $6" the span "$5 and $" matches, but it holds none of the characters
        // looksMathy seeks, so it goes back with its dollar signs.
        return looksMathy(inner) ? latexToPlain(inner) : m.captured(0);
    });
    // Outside math spans, underscores, carets and unlisted commands are left alone, so a word like
    // snake_case survives.
    return convertKnown(text);
}

} // namespace orvane
