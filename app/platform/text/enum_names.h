#pragma once

// Enumerations are stored by their value names and read back by name with a fixed fallback.
// Each stored enumeration specialises EnumNames with its values in declaration order:
//
//   template<> struct EnumNames<NoteStyle> {
//       static constexpr std::array entries{EnumEntry{NoteStyle::outline, u"outline"}, ...};
//   };

#include <QString>
#include <QStringView>

#include <array>
#include <optional>
#include <string_view>

namespace orvane {

/// One value of an enumeration with its stored name.
template<typename E>
struct EnumEntry {
    E value;
    std::u16string_view name;
};

/// Specialised per enumeration: `entries`, every value in declaration order.
template<typename E>
struct EnumNames;

/// The stored name of `value`.
template<typename E>
QString enumName(E value)
{
    for (const auto &entry : EnumNames<E>::entries) {
        if (entry.value == value)
            return QString::fromUtf16(entry.name.data(), qsizetype(entry.name.size()));
    }
    return {};
}

/// The first value, in declaration order, whose name equals `name`; none when no name matches.
template<typename E>
std::optional<E> enumByName(QStringView name)
{
    for (const auto &entry : EnumNames<E>::entries) {
        if (name == QStringView(entry.name.data(), qsizetype(entry.name.size())))
            return entry.value;
    }
    return std::nullopt;
}

/// Every value of the enumeration in declaration order.
template<typename E>
constexpr auto enumValues()
{
    std::array<E, EnumNames<E>::entries.size()> values{};
    for (std::size_t i = 0; i < values.size(); ++i)
        values[i] = EnumNames<E>::entries[i].value;
    return values;
}

} // namespace orvane
