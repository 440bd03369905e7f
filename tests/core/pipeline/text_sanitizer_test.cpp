/*
 * Runs sanitizeGeneratedText over a table of inputs that pins the borders between what is
 * rewritten and what must stay. Literal backslash-n pairs become line breaks, blank lines, rules
 * and closing lines at the edges go, and LaTeX commands turn into plain Unicode text. Markdown,
 * money amounts and ordinary sentences must come through unchanged.
 */
#include "core/pipeline/text_sanitizer.h"

#include <gtest/gtest.h>

using namespace orvane;

// Google Test picks this overload up to print a QString in a failure message, by way of the global
// namespace that QString lives in. As a static function it stays local, so another test file can
// define the same one without a clash at link time.
static void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

TEST(SanitizeGeneratedText, TableOfArtefactsAndMath)
{
    struct Case {
        const char *why;
        QString input;
        QString expected;
    };
    // Longer commands have to be matched before their prefixes: taking \cdot first would turn
    // \cdots into a dot followed by "s". The same clash makes \neq and \nabla special, since both
    // start like a line break, whereas \nequal is a break because more letters follow. Six nested
    // \text commands lose five, which leaves \text{x}. Place matters too: the unknown \quad goes
    // inside dollar signs, while \textbf{y} stays outside them.
    const Case cases[] = {
        {"literal line breaks; \\neq and \\nabla survive them",
         QStringLiteral(R"(# Title\nFirst line\r\nSecond $a \neq b$ and \nabla f)"),
         QStringLiteral("# Title\nFirst line\nSecond a \u2260 b and \u2207 f")},
        {"\\n followed by a longer word is a line break",
         QStringLiteral(R"(one\nequal\nablative)"), QStringLiteral("one\nequal\nablative")},
        {"leading blank lines and rule removed, heading stays",
         QStringLiteral("\n\n---\n  \n## Heading\nBody"), QStringLiteral("## Heading\nBody")},
        {"trailing end-of-document lines and rules removed",
         QStringLiteral("Body text\n\n**End of document.**\n> End of the document\n***\n"),
         QStringLiteral("Body text")},
        {"heading form of the closing line", QStringLiteral("Body\n# _End of Document_!:"), QStringLiteral("Body")},
        {"a sentence about the end stays",
         QStringLiteral("The end of the document was signed"), QStringLiteral("The end of the document was signed")},
        {"money is no math", QStringLiteral("It costs $5 and $10"), QStringLiteral("It costs $5 and $10")},
        {"superscript", QStringLiteral("$x^2$"), QStringLiteral("x\u00B2")},
        {"braced superscript", QStringLiteral("$e^{-in}$"), QStringLiteral("e\u207B\u2071\u207F")},
        {"display fraction", QStringLiteral("$$\\frac{a}{b}$$"), QStringLiteral("(a)/(b)")},
        {"subscript keeps its underscore", QStringLiteral("$x_{10}$"), QStringLiteral("x_10")},
        {"bold vector", QStringLiteral("$\\mathbf{v}$"), QStringLiteral("v")},
        {"symbols outside math", QStringLiteral("\\alpha + \\beta"), QStringLiteral("\u03B1 + \u03B2")},
        {"root outside math", QStringLiteral("\\sqrt{2}"), QStringLiteral("\u221A(2)")},
        {"longer commands first", QStringLiteral("\\cdots \\leftarrow \\le \\cdot"),
         QStringLiteral("\u2026 \u2190 \u2264 \u00B7")},
        {"unknown command with argument and spaces in math",
         QStringLiteral("$\\hat{x}  +   \\vec {y}$"), QStringLiteral("x + y")},
        {"unknown bare command removed in math", QStringLiteral("$a \\quad b$"), QStringLiteral("a b")},
        {"nested text commands resolve from the inside out",
         QStringLiteral("\\text{\\mathbf{\\mathrm{x}}} and \\textbf{y}"), QStringLiteral("x and \\textbf{y}")},
        {"at most five levels are resolved",
         QStringLiteral("\\text{\\text{\\text{\\text{\\text{\\text{x}}}}}}"), QStringLiteral("\\text{x}")},
        {"nested fractions", QStringLiteral("$\\frac{\\frac{1}{2}}{3}$"), QStringLiteral("((1)/(2))/(3)")},
        {"plain text only loses artefacts", QStringLiteral("  \n---\nKeep *this* _as_ is\n\n---  "),
         QStringLiteral("Keep *this* _as_ is")},
        {"markdown untouched", QStringLiteral("- item\n  - [x] done\n\n| a | b |"),
         QStringLiteral("- item\n  - [x] done\n\n| a | b |")},
        {"non-breaking and BOM white space trimmed", QStringLiteral("\uFEFF\u00A0Text\u3000"), QStringLiteral("Text")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(sanitizeGeneratedText(c.input), c.expected) << c.why;
}
