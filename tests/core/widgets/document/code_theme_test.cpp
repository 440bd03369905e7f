/*
 * Checks how highlighter class names become text styles: codeBaseStyle() gives the look of plain
 * code, and codeTheme() derives a style for each class from it. The theme's names must match
 * highlightClassNames() exactly, so a class added on one side alone fails here. Comments and
 * keywords take their colours from the palette, while the other groups keep fixed colours in light
 * and dark.
 */
#include "core/text/code_highlight.h"
#include "core/widgets/document/code_theme.h"
#include "support/qt_printers.h"

#include <QSet>

#include <gtest/gtest.h>

using namespace orvane;
using namespace Qt::StringLiterals;

namespace {

CodeStyle baseFor(const OrvaneColors &colors)
{
    return codeBaseStyle(OrvaneType::standard(), colors);
}

} // namespace

TEST(NoteDocumentCodeTheme, MapsExactlyTheHighlighterVocabulary)
{
    const CodeTheme theme = codeTheme(OrvaneColors::light(), baseFor(OrvaneColors::light()));
    const QStringList names = theme.classNames();
    EXPECT_EQ(names.size(), 24);
    // The list and the set must both hold 24: a repeated name would leave the list at 24 but the
    // set at 23.
    EXPECT_EQ(QSet<QString>(names.cbegin(), names.cend()).size(), 24);
    EXPECT_EQ(QSet<QString>(names.cbegin(), names.cend()),
              QSet<QString>(highlightClassNames().cbegin(), highlightClassNames().cend()));
    // Names outside the vocabulary give null, not a fallback style, so callers have to test the
    // pointer.
    EXPECT_EQ(theme.find(u"variable"_s), nullptr);
    EXPECT_EQ(theme.find(u""_s), nullptr);
}

TEST(NoteDocumentCodeTheme, ColoursEachGroupAndChangesNothingElse)
{
    for (const OrvaneColors &colors : {OrvaneColors::light(), OrvaneColors::dark()}) {
        const CodeStyle base = baseFor(colors);
        const CodeTheme theme = codeTheme(colors, base);
        // The groups cover the whole vocabulary: 2 + 5 + 4 + 4 + 7 + 2 = 24. A new class needs an
        // entry here too.
        const struct {
            QStringList names;
            QColor color;
            bool italic;
        } groups[] = {
            {{u"comment"_s, u"quote"_s}, colors.muted, true},
            {{u"keyword"_s, u"built_in"_s, u"literal"_s, u"selector-tag"_s, u"section"_s}, colors.accent, false},
            {{u"string"_s, u"meta-string"_s, u"regexp"_s, u"addition"_s}, QColor::fromRgba(0xFF8FA76B), false},
            {{u"number"_s, u"symbol"_s, u"bullet"_s, u"link"_s}, QColor::fromRgba(0xFFCB7C4D), false},
            {{u"type"_s, u"attr"_s, u"attribute"_s, u"name"_s, u"tag"_s, u"meta"_s, u"title.function"_s},
             QColor::fromRgba(0xFFD8A24A), false},
            {{u"class"_s, u"title"_s}, QColor::fromRgba(0xFF6FA6B5), false},
        };
        for (const auto &group : groups) {
            for (const QString &name : group.names) {
                const CodeStyle *style = theme.find(name);
                ASSERT_NE(style, nullptr) << name.toStdString();
                EXPECT_EQ(style->color, group.color) << name.toStdString();
                EXPECT_EQ(style->italic, group.italic) << name.toStdString();
                EXPECT_EQ(style->text, base.text) << name.toStdString();
            }
        }
    }
}

TEST(NoteDocumentCodeTheme, BaseStyleIsMonoAtThirteenWithRoomyLines)
{
    const CodeStyle base = codeBaseStyle(OrvaneType::standard().scaled(1.25), OrvaneColors::dark());
    EXPECT_EQ(base.text.family, u"JetBrainsMono"_s);
    EXPECT_DOUBLE_EQ(base.text.baseSize, 13);
    // Scaling leaves baseSize at 13 and shows only in size(): 13 * 1.25 = 16.25.
    EXPECT_DOUBLE_EQ(base.text.size(), 13 * 1.25);
    EXPECT_DOUBLE_EQ(base.text.height, 1.5);
    EXPECT_DOUBLE_EQ(base.text.letterSpacing, 0);
    EXPECT_EQ(base.color, OrvaneColors::dark().ink);
    EXPECT_FALSE(base.italic);
}
