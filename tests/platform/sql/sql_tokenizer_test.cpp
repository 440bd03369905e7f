/*
 * Checks how SQL text is cut into tokens. The describe helper turns a token list into one line, a
 * letter for the type and then the content, so a whole statement is compared as a single string. A
 * second test lists texts for which tokenizeSql must throw SqlSyntaxException.
 */
#include "platform/sql/sql_syntax_exception.h"
#include "platform/sql/sql_tokenizer.h"

#include <gtest/gtest.h>

using namespace orvane::sql;
using namespace Qt::Literals::StringLiterals;

namespace {

QString describe(const QList<Token> &tokens)
{
    QStringList parts;
    for (const auto &token : tokens) {
        // Quoted tokens show their value, with quotes removed and doubled ones reduced, so 'it''s'
        // gives s:it's. Words, numbers and parameters show their text as written. End adds
        // nothing, which is why the expected lines never mention it.
        switch (token.type) {
        case TokenType::Word:
            parts.append(u"w:"_s + token.text);
            break;
        case TokenType::QuotedIdentifier:
            parts.append(u"q:"_s + token.value);
            break;
        case TokenType::String:
            parts.append(u"s:"_s + token.value);
            break;
        case TokenType::Blob:
            parts.append(u"b:"_s + token.value);
            break;
        case TokenType::Number:
            parts.append(u"n:"_s + token.text);
            break;
        case TokenType::Parameter:
            parts.append(u"p:"_s + token.text);
            break;
        case TokenType::Punctuation:
            parts.append(token.text);
            break;
        case TokenType::End:
            break;
        }
    }
    return parts.join(u' ');
}

} // namespace

TEST(SqlTokenizer, SplitsStatementTextIntoTokens)
{
    struct Case {
        QString sql;
        QString tokens;
    };
    // Comments yield no tokens, and a block comment left open simply runs to the end of the text.
    // Blob digits keep their case.
    const Case cases[] = {
        {u"SELECT a,b FROM t;"_s, u"w:SELECT w:a , w:b w:FROM w:t ;"_s},
        {u"'it''s' 'a\"b' ''"_s, u"s:it's s:a\"b s:"_s},
        {u"\"we\"\"ird\" [x y] `tick``s`"_s, u"q:we\"ird q:x y q:tick`s"_s},
        {u"X'0aFF' x''"_s, u"b:0aFF b:"_s},
        {u"1 2.5 .5 3. 1e10 1.5E-3 0x1F 1_000"_s, u"n:1 n:2.5 n:.5 n:3. n:1e10 n:1.5E-3 n:0x1F n:1_000"_s},
        {u"? ?12 :name @at $dollar"_s, u"p:? p:?12 p::name p:@at p:$dollar"_s},
        {u"a||b->c->>d<<1>>2<=3>=4==5!=6<>7"_s, u"w:a || w:b -> w:c ->> w:d << n:1 >> n:2 <= n:3 >= n:4 == n:5 != n:6 <> n:7"_s},
        {u"a -- comment\n- /* block */ b /* open"_s, u"w:a - w:b"_s},
        {u"t.\"col\" café_1 a$b"_s, u"w:t . q:col w:café_1 w:a$b"_s},
    };
    for (const auto &c : cases)
        EXPECT_EQ(describe(tokenizeSql(c.sql)), c.tokens) << c.sql.toStdString();
}

TEST(SqlTokenizer, RejectsWhatSqliteCannotRead)
{
    // Unlike an open comment, an open quote is an error. So are blobs with an odd digit count or
    // non-hex digits, an exponent without digits, and a colon with no name directly after it.
    const QString texts[] = {u"'open"_s, u"\"open"_s, u"[open"_s, u"X'ABC'"_s, u"X'GG'"_s,
                             u"1abc"_s,  u"1e"_s,     u"SELECT #"_s, u": x"_s, u"SELECT !"_s};
    for (const auto &text : texts)
        EXPECT_THROW(tokenizeSql(text), SqlSyntaxException) << text.toStdString();
}
