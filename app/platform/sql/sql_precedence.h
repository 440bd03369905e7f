#pragma once

// SQLite's operator precedence, lowest first, shared by the parser and the writer so that what
// one reads the other writes back with the parentheses it needs.

namespace orvane::sql::Precedence {

constexpr int Or = 1;
constexpr int And = 2;
constexpr int Not = 3;
constexpr int Equality = 4; // = == != <> IS IN LIKE GLOB REGEXP MATCH BETWEEN ISNULL NOTNULL
constexpr int Comparison = 5; // < <= > >=
constexpr int Bitwise = 6;    // & | << >>
constexpr int Additive = 7;
constexpr int Multiplicative = 8;
constexpr int Concat = 9; // || -> ->>
constexpr int Collate = 10;
constexpr int Unary = 11; // - + ~
constexpr int Primary = 12;

} // namespace orvane::sql::Precedence
