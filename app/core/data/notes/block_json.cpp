/*
 * Converts note blocks to and from their stored JSON and supplies the checked readers that the
 * other payload decoders build on. The readers throw PayloadTypeException on a wrong kind, whereas
 * parseJson reports bad text through its return value, so a caller has to check that value before
 * using it.
 */
#include "core/data/notes/block_json.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace orvane::detail {

Json blockToJson(const NoteBlock &block)
{
    Json object = Json::object();
    object["type"] = enumName(block.type).toStdString();
    object["text"] = block.text.toStdString();
    object["indent"] = block.indent;
    return object;
}

NoteBlock blockFromJson(const Json &element)
{
    NoteBlock block;
    const auto type = element.find("type");
    if (type != element.end() && type->is_string())
        block.type = noteBlockTypeFromName(QString::fromStdString(type->get_ref<const std::string &>()));
    const auto text = element.find("text");
    if (text != element.end() && !text->is_null())
        block.text = jsonString(*text, "text");
    const auto indent = element.find("indent");
    if (indent != element.end() && !indent->is_null()) {
        const qint64 value = jsonInteger(*indent, "indent");
        // Clamped before narrowing, so an oversized number can't wrap: 3000000000 becomes
        // 2147483647, not a negative indent.
        block.indent = int(std::clamp<qint64>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
    }
    return block;
}

namespace {
// Being noreturn, it lets jsonInteger end in this call without a return value.
[[noreturn]] void wrongKind(std::string_view key, const char *expected)
{
    const QString name = key.empty() ? QStringLiteral("a value")
                                     : QStringLiteral("\"%1\"").arg(QString::fromUtf8(key.data(), qsizetype(key.size())));
    throw PayloadTypeException(QStringLiteral("%1 is not %2").arg(name, QLatin1String(expected)));
}
} // namespace

QString jsonString(const Json &value, std::string_view key)
{
    if (!value.is_string())
        wrongKind(key, "a string");
    return QString::fromStdString(value.get_ref<const std::string &>());
}

qint64 jsonInteger(const Json &value, std::string_view key)
{
    if (value.is_number_integer() && !value.is_number_unsigned())
        return value.get<std::int64_t>();
    if (value.is_number_unsigned()) {
        const std::uint64_t n = value.get<std::uint64_t>();
        // Unsigned values above the signed maximum are held at it; a plain cast would turn them
        // negative.
        return n > std::uint64_t(std::numeric_limits<qint64>::max()) ? std::numeric_limits<qint64>::max() : qint64(n);
    }
    if (value.is_number_float()) {
        // Held within 64 bits: a cast of an out-of-range double is undefined.
        const double truncated = std::trunc(value.get<double>());
        // As a double this constant rounds up to 2^63, the first value that no longer fits, hence
        // >= and not >. Smaller values lose their fraction only: -2.7 gives -2.
        if (truncated >= 9223372036854775807.0)
            return std::numeric_limits<qint64>::max();
        if (truncated <= -9223372036854775808.0)
            return std::numeric_limits<qint64>::min();
        return qint64(truncated);
    }
    wrongKind(key, "a number");
}

double jsonReal(const Json &value, std::string_view key)
{
    if (!value.is_number())
        wrongKind(key, "a number");
    return value.get<double>();
}

Json parseJson(const QString &text)
{
    // The last argument turns parse exceptions off.
    return Json::parse(text.toStdString(), nullptr, false);
}

QString compactJson(const Json &value)
{
    // The replace handler writes a substitute character for invalid UTF-8, where the default
    // handler would throw.
    return QString::fromStdString(value.dump(-1, ' ', false, Json::error_handler_t::replace));
}

} // namespace orvane::detail
