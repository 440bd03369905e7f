#pragma once

// The JSON form of one block inside the stored payloads (version blocks and the alternate
// generation): exactly "type", "text" and "indent", in that order, without the id.

#include "core/data/notes/note_block.h"
#include "core/data/notes/payload_exception.h"
#include "platform/text/json.h"

#include <QString>

#include <optional>
#include <string_view>

namespace orvane::detail {

/// {"type", "text", "indent"} of `block`.
Json blockToJson(const NoteBlock &block);

/// The block an array element stands for, with the empty id: an unknown or missing type reads as
/// paragraph, a missing or null text as "", a missing or null indent as 0. Throws
/// PayloadTypeException when the text is not a string or the indent not a number.
NoteBlock blockFromJson(const Json &element);

/// `value` as a QString; PayloadTypeException (naming `key`) unless it is a string.
QString jsonString(const Json &value, std::string_view key = {});
/// `value` truncated towards zero (and held within 64 bits); PayloadTypeException unless it is a
/// number.
qint64 jsonInteger(const Json &value, std::string_view key = {});
/// `value` as a double; PayloadTypeException unless it is a number.
double jsonReal(const Json &value, std::string_view key = {});

/// The JSON text of `text`, or a discarded value when it does not parse.
Json parseJson(const QString &text);
/// `value` written compactly, non-ASCII characters as themselves.
QString compactJson(const Json &value);

} // namespace orvane::detail
