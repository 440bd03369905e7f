/*
 * Converts a note's blocks to the compact JSON text kept with a version and back, using the block
 * helpers of block_json.h.
 */
#include "core/data/notes/note_version.h"

#include "core/data/notes/block_json.h"

namespace orvane {

QString NoteVersion::encodeBlocks(const QList<NoteBlock> &blocks)
{
    Json array = Json::array();
    for (const NoteBlock &block : blocks)
        array.push_back(detail::blockToJson(block));
    return detail::compactJson(array);
}

QList<NoteBlock> NoteVersion::decodeBlocks(const std::optional<QString> &text)
{
    if (!text || text->isEmpty())
        return {};
    try {
        const Json json = detail::parseJson(*text);
        if (!json.is_array())
            return {};
        QList<NoteBlock> blocks;
        for (const Json &element : json) {
            if (element.is_object())
                blocks.append(detail::blockFromJson(element));
        }
        return blocks;
    } catch (const std::exception &) {
        // An element that throws also discards the blocks read before it, as `blocks` is local to
        // the try.
        return {};
    }
}

} // namespace orvane
