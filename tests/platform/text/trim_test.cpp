/*
 * Checks that trimming at both ends, at the start or at the end strips Unicode white space and
 * U+FEFF, while characters inside the text stay. A second test walks the 16-bit code units to pin
 * down exactly which ones isWs accepts.
 */
#include "platform/text/trim.h"

#include <gtest/gtest.h>

using namespace orvane;
using namespace Qt::StringLiterals;

TEST(TextTrim, RemovesUnicodeWhiteSpaceAndByteOrderMarkAtBothEnds)
{
    struct Case {
        QString text;
        QString both;
        QString start;
        QString end;
    };
    const Case cases[] = {
        {u"\uFEFF a \u3000"_s, u"a"_s, u"a \u3000"_s, u"\uFEFF a"_s},
        {u"\u0085\u00A0x y\u2028\u202F\t"_s, u"x y"_s, u"x y\u2028\u202F\t"_s, u"\u0085\u00A0x y"_s},
        // Zero-width space and the word joiner are not white space.
        {u"\u200Bx\u2060"_s, u"\u200Bx\u2060"_s, u"\u200Bx\u2060"_s, u"\u200Bx\u2060"_s},
        {u" \r\n\u1680 "_s, u""_s, u""_s, u""_s},
        {u""_s, u""_s, u""_s, u""_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(trimWs(c.text), c.both);
        EXPECT_EQ(trimWsStart(c.text), c.start);
        EXPECT_EQ(trimWsEnd(c.text), c.end);
    }
}

TEST(TextTrim, WhiteSpaceSetIsUnicodeWhiteSpacePlusByteOrderMark)
{
    int count = 0;
    // The counter is wider than 16 bits so that it can pass 0xFFFF and end the loop; a char16_t
    // would wrap to 0.
    for (char32_t c = 0; c <= 0xFFFF; ++c) {
        if (isWs(QChar(char16_t(c)))) {
            ++count;
            EXPECT_TRUE(c == 0xFEFF || QChar::isSpace(c)) << std::hex << uint(c);
        }
    }
    // With the check in the loop, this proves the two sets equal: nothing outside the 26 got in,
    // so a full count means none is missing.
    EXPECT_EQ(count, 26); // the 25 White_Space characters and U+FEFF
}
