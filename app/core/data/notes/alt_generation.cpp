/*
 * Turns an alternate generation into JSON text and back. Writing is strict and complete, while
 * reading goes through the helpers of block_json, which throw on a value of the wrong kind; decode
 * catches that and gives no generation instead of a partial one.
 */
#include "core/data/notes/alt_generation.h"

#include "core/data/notes/block_json.h"

namespace orvane {

Json AltGeneration::toMap() const
{
    Json map = Json::object();
    map["style"] = enumName(style).toStdString();
    map["title"] = title.toStdString();
    Json blockArray = Json::array();
    for (const NoteBlock &block : blocks)
        blockArray.push_back(detail::blockToJson(block));
    map["blocks"] = std::move(blockArray);
    Json lines = Json::array();
    for (const QString &line : summary)
        lines.push_back(line.toStdString());
    map["summary"] = std::move(lines);
    return map;
}

QString AltGeneration::encode() const
{
    return detail::compactJson(toMap());
}

namespace {
// An array member, or an empty array when the key is missing or null; anything else is of the
// wrong kind.
const Json &arrayMember(const Json &object, const char *key)
{
    // Static because the function returns a reference, which must stay valid after the call.
    static const Json empty = Json::array();
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return empty;
    if (!it->is_array())
        throw PayloadTypeException(QStringLiteral("\"%1\" is not an array").arg(QLatin1String(key)));
    return *it;
}
} // namespace

std::optional<AltGeneration> AltGeneration::decode(const std::optional<QString> &text)
{
    if (!text || text->isEmpty())
        return std::nullopt;
    try {
        const Json json = detail::parseJson(*text);
        // parseJson returns a discarded value for malformed text instead of throwing, and that is
        // no object either, so both cases end here.
        if (!json.is_object())
            return std::nullopt;
        AltGeneration generation;
        const auto style = json.find("style");
        // A style that is missing or not a string leaves the default, outline, and doesn't reject
        // the text.
        if (style != json.end() && style->is_string())
            generation.style = noteStyleFromName(QString::fromStdString(style->get_ref<const std::string &>()));
        const auto title = json.find("title");
        if (title != json.end() && !title->is_null())
            generation.title = detail::jsonString(*title, "title");
        for (const Json &element : arrayMember(json, "blocks")) {
            // An element that is no object is skipped, but an object with a bad text or indent
            // throws and so discards the whole generation.
            if (element.is_object())
                generation.blocks.append(detail::blockFromJson(element));
        }
        for (const Json &line : arrayMember(json, "summary"))
            generation.summary.append(detail::jsonString(line, "summary"));
        return generation;
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

} // namespace orvane
