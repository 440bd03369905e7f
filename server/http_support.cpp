#include "http_support.h"

#include "service_error.h"

#include <charconv>
#include <chrono>
#include <ctime>

namespace orvane::server {

void sendJson(httplib::Response &res, int status, const Json &body)
{
    res.status = status;
    res.set_content(body.dump(), "application/json");
}

void sendError(httplib::Response &res, int status, const std::string &code)
{
    sendJson(res, status, Json{{"error", code}});
}

void sendErrorAndClose(httplib::Response &res, int status, const std::string &code)
{
    auto body = std::make_shared<std::string>(Json{{"error", code}}.dump());
    res.status = status;
    res.body.clear();
    res.set_header("Connection", "close");
    // The answer goes out whole, then the provider reports a failure: that is the one way to make
    // this version of cpp-httplib close a keep-alive connection instead of parsing the unread body
    // as the next request.
    res.set_content_provider(body->size(), "application/json",
                             [body](std::size_t offset, std::size_t length, httplib::DataSink &sink) {
                                 sink.write(body->data() + offset, length);
                                 return false;
                             });
}

std::string readBody(const httplib::ContentReader &reader, std::size_t limit)
{
    std::string body;
    bool tooLarge = false;
    const bool complete = reader([&](const char *data, std::size_t size) {
        if (body.size() + size > limit) {
            tooLarge = true;
            return false;
        }
        body.append(data, size);
        return true;
    });
    if (tooLarge)
        throw HttpError(413, "payload_too_large");
    if (!complete)
        throw HttpError(400, "invalid_request");
    return body;
}

nlohmann::json parseJsonObject(const std::string &body)
{
    auto json = nlohmann::json::parse(body, nullptr, false);
    if (json.is_discarded() || !json.is_object())
        throw HttpError(400, "invalid_request");
    return json;
}

std::string requireString(const nlohmann::json &object, const char *name, std::size_t maxLength)
{
    const auto value = optionalString(object, name, maxLength);
    if (!value)
        throw HttpError(400, "invalid_request");
    return *value;
}

std::optional<std::string> optionalString(const nlohmann::json &object, const char *name, std::size_t maxLength)
{
    const auto it = object.find(name);
    if (it == object.end() || it->is_null())
        return std::nullopt;
    if (!it->is_string())
        throw HttpError(400, "invalid_request");
    std::string value = it->get<std::string>();
    if (value.size() > maxLength)
        throw HttpError(400, "invalid_request");
    return value;
}

int64_t requireInteger(const nlohmann::json &object, const char *name)
{
    const auto it = object.find(name);
    if (it == object.end() || !it->is_number_integer())
        throw HttpError(400, "invalid_request");
    if (it->is_number_unsigned() && it->get<uint64_t>() > uint64_t(INT64_MAX))
        throw HttpError(400, "invalid_request");
    return it->get<int64_t>();
}

int64_t parseDecimal(const std::string &text)
{
    int64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size() || value < 0)
        throw HttpError(400, "invalid_request");
    return value;
}

bool isPathId(const std::string &id)
{
    if (id.empty() || id.size() > 64)
        return false;
    for (char c : id) {
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'
                        || c == '_';
        if (!ok)
            return false;
    }
    return true;
}

bool isAttachmentId(const std::string &id)
{
    if (id.size() != 32)
        return false;
    for (char c : id) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    }
    return true;
}

int64_t unixNow()
{
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::string currentMonth()
{
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char text[16];
    std::strftime(text, sizeof text, "%Y-%m", &utc);
    return text;
}

} // namespace orvane::server
