#pragma once

// JSON with keys kept in insertion order: stored payloads and changesets must be written with
// their keys in a fixed order, which QJsonObject and QVariantMap cannot do (they sort).

#include <nlohmann/json.hpp>

namespace orvane {
using Json = nlohmann::ordered_json;
}
