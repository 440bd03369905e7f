/*
 * Gives typed access to JSON members by name. The readers find a member through one shared helper,
 * check its kind and then convert it, and both integer readers use the same conversion. A failed
 * member check ends in wrongType, whose message names the member and the expected kind but does
 * not quote the value.
 */
#include "core/sync/response_reader.h"

#include "core/sync/sync_api_exceptions.h"

#include <cmath>
#include <limits>

namespace orvane::response {

namespace {

// Being noreturn, it lets callers use the value right after their check and lets truncated() end
// without a return.
[[noreturn]] void wrongType(const char *name, const char *expected)
{
    throw ResponseTypeException(QStringLiteral("The service's answer has no %1 member `%2`")
                                    .arg(QLatin1String(expected), QLatin1String(name)));
}

// Null counts as absent, so required readers refuse it and optional ones use their default. The
// pointer leads into `object` and is valid only while that lives unchanged.
const Json *member(const Json &object, const char *name)
{
    const auto found = object.find(name);
    if (found == object.end() || found->is_null())
        return nullptr;
    return &*found;
}

// Rounds toward zero: 12.9 gives 12 and -12.9 gives -12. Strings and booleans fall through to the
// last line and throw.
qint64 truncated(const Json &value, const char *name)
{
    if (value.is_number_integer()) {
        // An unsigned value above 9223372036854775807 would turn negative in the conversion below.
        if (value.is_number_unsigned()
            && value.get<quint64>() > quint64(std::numeric_limits<qint64>::max())) {
            wrongType(name, "integer");
        }
        return value.get<qint64>();
    }
    if (value.is_number_float()) {
        const double number = std::trunc(value.get<double>());
        // Outside this range the conversion would be undefined.
        if (!std::isfinite(number) || number < -9.2e18 || number > 9.2e18)
            wrongType(name, "integer");
        return qint64(number);
    }
    wrongType(name, "number");
}

} // namespace

Json parseObject(const QByteArray &body)
{
    // The parser would refuse empty text. As an empty object it passes, and a required reader then
    // reports the missing member.
    if (body.isEmpty())
        return Json::object();
    Json json = Json::parse(body.cbegin(), body.cend(), nullptr, false);
    if (json.is_discarded())
        throw ResponseTypeException(QStringLiteral("The service's answer is not JSON"));
    if (!json.is_object())
        throw ResponseTypeException(QStringLiteral("The service's answer is not a JSON object"));
    return json;
}

// Unlike parseObject(), this treats empty, non-JSON and non-object bodies as having no message and
// does not throw for them.
std::optional<QString> errorMember(const QByteArray &body)
{
    const Json json = Json::parse(body.cbegin(), body.cend(), nullptr, false);
    if (json.is_discarded() || !json.is_object())
        return std::nullopt;
    const auto found = json.find("error");
    if (found == json.end() || !found->is_string())
        return std::nullopt;
    return QString::fromStdString(found->get<std::string>());
}

QString requireString(const Json &object, const char *name)
{
    const Json *value = member(object, name);
    if (!value || !value->is_string())
        wrongType(name, "string");
    return QString::fromStdString(value->get<std::string>());
}

QString optionalString(const Json &object, const char *name)
{
    return maybeString(object, name).value_or(QString());
}

std::optional<QString> maybeString(const Json &object, const char *name)
{
    const Json *value = member(object, name);
    if (!value)
        return std::nullopt;
    // A present value of the wrong type is refused, not treated as absent; optionalString() passes
    // this on to its callers.
    if (!value->is_string())
        wrongType(name, "string");
    return QString::fromStdString(value->get<std::string>());
}

qint64 requireInteger(const Json &object, const char *name)
{
    const Json *value = member(object, name);
    if (!value)
        wrongType(name, "number");
    return truncated(*value, name);
}

qint64 optionalInteger(const Json &object, const char *name, qint64 fallback)
{
    const Json *value = member(object, name);
    // The fallback covers absence only: a string in this place still throws.
    return value ? truncated(*value, name) : fallback;
}

double optionalReal(const Json &object, const char *name)
{
    const Json *value = member(object, name);
    if (!value)
        return 0;
    if (!value->is_number())
        wrongType(name, "number");
    // Fractions are kept here, and integers are widened to double.
    return value->get<double>();
}

bool optionalBool(const Json &object, const char *name)
{
    const Json *value = member(object, name);
    if (!value)
        return false;
    if (!value->is_boolean())
        wrongType(name, "boolean");
    return value->get<bool>();
}

const Json &requireArray(const Json &object, const char *name)
{
    const Json *value = member(object, name);
    if (!value || !value->is_array())
        wrongType(name, "list");
    // The reference points into `object`, which must outlive it.
    return *value;
}

// Checks a value already in hand, where no member name is looked up, so `what` takes its place in
// the message.
const Json &requireObject(const Json &value, const char *what)
{
    if (!value.is_object()) {
        throw ResponseTypeException(
            QStringLiteral("The service's answer holds %1 that is not an object")
                .arg(QLatin1String(what)));
    }
    return value;
}

} // namespace orvane::response
