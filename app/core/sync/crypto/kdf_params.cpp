/*
 * Turns the key-derivation parameters into JSON: toJson fills an object field by field, and
 * toJsonText dumps it without indentation.
 */
#include "core/sync/crypto/kdf_params.h"

namespace orvane {

Json KdfParams::toJson() const
{
    Json json = Json::object();
    json["algo"] = "argon2id";
    json["memory"] = memory;
    json["iterations"] = iterations;
    json["parallelism"] = parallelism;
    json["hashLength"] = hashLength;
    return json;
}

QString KdfParams::toJsonText() const
{
    return QString::fromStdString(toJson().dump());
}

} // namespace orvane
