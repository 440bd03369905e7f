/*
 * Cuts an SQL text into tokens in one forward pass, following SQLite's lexical rules. run()
 * alternates between skipping spaces and comments and reading one token, and finishes the list
 * with an End token that the parser relies on. The reading methods share m_pos: each remembers
 * where its token starts, moves m_pos past it, and then has make() cut out the text between the
 * two. Malformed input throws SqlSyntaxException with the offset of the token at fault.
 */
#include "platform/sql/sql_tokenizer.h"

#include "platform/sql/sql_syntax_exception.h"

using namespace Qt::Literals::StringLiterals;

namespace orvane::sql {

namespace {

// Everything from 0x80 up counts as a letter, including both halves of a surrogate pair, so names
// outside ASCII need no further decoding.
bool isIdStart(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_' || c.unicode() >= 0x80;
}

bool isIdChar(QChar c)
{
    return isIdStart(c) || (c >= u'0' && c <= u'9') || c == u'$';
}

bool isDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

bool isHexDigit(QChar c)
{
    return isDigit(c) || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// Only ASCII spaces count. A no-break space (U+00A0) is part of a name by isIdStart().
bool isSpace(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f' || c == u'\v';
}

class Tokenizer
{
public:
    explicit Tokenizer(const QString &sql)
        : m_sql(sql)
    {
    }

    QList<Token> run()
    {
        QList<Token> tokens;
        while (true) {
            skipSpaceAndComments();
            if (m_pos >= m_sql.size()) {
                tokens.append(Token{TokenType::End, QString(), QString(), m_pos});
                return tokens;
            }
            tokens.append(next());
        }
    }

private:
    // Past the end this gives a null character, which matches none of the character tests, so
    // lookahead needs no bounds check.
    QChar at(qsizetype i) const { return i < m_sql.size() ? m_sql.at(i) : QChar(); }

    [[noreturn]] void fail(const QString &what, qsizetype offset) const
    {
        throw SqlSyntaxException(what, offset);
    }

    void skipSpaceAndComments()
    {
        while (m_pos < m_sql.size()) {
            const QChar c = m_sql.at(m_pos);
            if (isSpace(c)) {
                ++m_pos;
            } else if (c == u'-' && at(m_pos + 1) == u'-') {
                while (m_pos < m_sql.size() && m_sql.at(m_pos) != u'\n')
                    ++m_pos;
            } else if (c == u'/' && at(m_pos + 1) == u'*') {
                // Like SQLite, a comment left open runs to the end of the text.
                const auto end = m_sql.indexOf(u"*/"_s, m_pos + 2);
                m_pos = end < 0 ? m_sql.size() : end + 2;
            } else {
                return;
            }
        }
    }

    // The text runs from start up to m_pos, so m_pos must already be past the token.
    Token make(TokenType type, qsizetype start, QString value = QString())
    {
        return Token{type, m_sql.mid(start, m_pos - start), std::move(value), start};
    }

    // Reads up to the closing `close`; a doubled `close` stands for one when `doubled` is set.
    QString quoted(QChar close, bool doubled, const QString &what)
    {
        // On entry m_pos is on the opening quote, and on return it is just past the closing one.
        const qsizetype start = m_pos;
        ++m_pos;
        QString value;
        while (true) {
            if (m_pos >= m_sql.size())
                fail(u"Unterminated %1"_s.arg(what), start);
            const QChar c = m_sql.at(m_pos++);
            if (c != close) {
                // With doubling, 'it''s' gives it's: the first inner quote finds another behind
                // it, so one is kept and both are passed. Without it, the first closing character
                // ends the text.
                value += c;
            } else if (doubled && at(m_pos) == close) {
                value += c;
                ++m_pos;
            } else {
                return value;
            }
        }
    }

    Token number()
    {
        const qsizetype start = m_pos;
        const auto digits = [this](auto accept) {
            // SQLite 3.46 allows "_" between digits as a separator.
            const qsizetype from = m_pos;
            // An underscore needs a digit on both sides: "1_000" is read whole, while "1__0" stops
            // after the 1 and is then rejected as malformed.
            while (accept(at(m_pos)) || (at(m_pos) == u'_' && m_pos > from && accept(at(m_pos + 1))))
                ++m_pos;
            return m_pos > from;
        };
        // Requires a digit after the prefix. A bare "0x" is read as decimal 0, and the x behind it
        // then makes it malformed.
        if (at(m_pos) == u'0' && (at(m_pos + 1) == u'x' || at(m_pos + 1) == u'X') && isHexDigit(at(m_pos + 2))) {
            m_pos += 2;
            digits(isHexDigit);
        } else {
            const bool whole = digits(isDigit);
            if (at(m_pos) == u'.') {
                ++m_pos;
                const bool fraction = digits(isDigit);
                if (!whole && !fraction)
                    fail(u"Malformed number"_s, start);
            }
            // An exponent needs at least one digit after its optional sign, so "1e" is an error,
            // not the number 1 with a name behind it.
            if (at(m_pos) == u'e' || at(m_pos) == u'E') {
                qsizetype p = m_pos + 1;
                if (at(p) == u'+' || at(p) == u'-')
                    ++p;
                if (!isDigit(at(p)))
                    fail(u"Malformed number"_s, start);
                m_pos = p;
                digits(isDigit);
            }
        }
        // Rejects "12abc" instead of splitting it into a number and a word.
        if (isIdChar(at(m_pos)))
            fail(u"Malformed number"_s, start);
        return make(TokenType::Number, start);
    }

    Token next()
    {
        const qsizetype start = m_pos;
        const QChar c = m_sql.at(m_pos);
        const QChar n = at(m_pos + 1);

        // Must come before the name test, since x is also a letter. X'' is valid and gives an
        // empty value.
        if ((c == u'x' || c == u'X') && n == u'\'') {
            ++m_pos;
            const QString hex = quoted(u'\'', false, u"blob literal"_s);
            bool ok = hex.size() % 2 == 0;
            for (const QChar h : hex)
                ok = ok && isHexDigit(h);
            if (!ok)
                fail(u"Malformed blob literal"_s, start);
            return make(TokenType::Blob, start, hex);
        }
        if (isIdStart(c)) {
            while (isIdChar(at(m_pos)))
                ++m_pos;
            return make(TokenType::Word, start, m_sql.mid(start, m_pos - start));
        }
        // A dot starts a number only with a digit behind it; otherwise it is punctuation, as in
        // "t.a".
        if (isDigit(c) || (c == u'.' && isDigit(n)))
            return number();
        switch (c.unicode()) {
        case u'\'':
            // quoted() runs as an argument, so m_pos is past the closing quote before the text is
            // cut out.
            return makeWith(TokenType::String, start, quoted(u'\'', true, u"string literal"_s));
        case u'"':
            return makeWith(TokenType::QuotedIdentifier, start, quoted(u'"', true, u"quoted name"_s));
        case u'`':
            return makeWith(TokenType::QuotedIdentifier, start, quoted(u'`', true, u"quoted name"_s));
        case u'[':
            return makeWith(TokenType::QuotedIdentifier, start, quoted(u']', false, u"quoted name"_s));
        case u'?':
            ++m_pos;
            while (isDigit(at(m_pos)))
                ++m_pos;
            return make(TokenType::Parameter, start);
        case u':':
        case u'@':
        case u'$':
            ++m_pos;
            while (isIdChar(at(m_pos)))
                ++m_pos;
            if (m_pos == start + 1)
                fail(u"Unnamed parameter"_s, start);
            return make(TokenType::Parameter, start);
        default:
            break;
        }

        // Longer operators are tried first; otherwise "->>" would split into "->" and ">".
        static const QString threeChar[] = {u"->>"_s};
        static const QString twoChar[] = {u"||"_s, u"->"_s, u"<<"_s,
                                          u">>"_s, u"<="_s, u">="_s,
                                          u"=="_s, u"!="_s, u"<>"_s};
        for (const auto &op : threeChar) {
            if (QStringView(m_sql).mid(m_pos, 3) == op) {
                m_pos += 3;
                return make(TokenType::Punctuation, start);
            }
        }
        for (const auto &op : twoChar) {
            if (QStringView(m_sql).mid(m_pos, 2) == op) {
                m_pos += 2;
                return make(TokenType::Punctuation, start);
            }
        }
        if (u"(),.;+-*/%&|~<>="_s.contains(c)) {
            ++m_pos;
            return make(TokenType::Punctuation, start);
        }
        fail(u"Unexpected character '%1'"_s.arg(c), start);
    }

    Token makeWith(TokenType type, qsizetype start, QString value) { return make(type, start, std::move(value)); }

    // Only a reference, so the text must outlive the tokenizer. The tokens hold their own strings.
    const QString &m_sql;
    qsizetype m_pos = 0;
};

} // namespace

QList<Token> tokenizeSql(const QString &sql)
{
    return Tokenizer(sql).run();
}

} // namespace orvane::sql
