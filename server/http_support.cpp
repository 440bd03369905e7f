/*
 * Helpers for HTTP handlers: they build JSON answers, read request bodies up to a limit and check
 * the fields and ids that arrive. A handler typically passes the result of readBody to
 * parseJsonObject and then takes fields from the object. Input that breaks a rule in these steps
 * is reported by an exception, while the predicates on text and ids just return false. Nothing is
 * shared between calls.
 */
#include "http_support.h"

#include "service_error.h"

#include <cctype>
#include <charconv>
#include <chrono>
#include <ctime>

namespace orvane::server {

void sendJson(httplib::Response &res, int status, const Json &body)
{
    res.status = status;
    // Stored text reaches answers: a byte that is not UTF-8 is replaced rather than failing the answer.
    res.set_content(body.dump(-1, ' ', false, Json::error_handler_t::replace), "application/json");
}

namespace {

// An empty detail is left out: code "invalid_field" with detail "name" under detailName "field"
// gives {"error":"invalid_field","field":"name"}.
Json errorBody(const std::string &code, const std::string &detail, const std::string &detailName)
{
    Json body{{"error", code}};
    if (!detail.empty())
        body[detailName] = detail;
    return body;
}

} // namespace

void sendError(httplib::Response &res, int status, const std::string &code, const std::string &detail,
               const std::string &detailName)
{
    sendJson(res, status, errorBody(code, detail, detailName));
}

// For answers sent while part of the request body is still unread, where the connection cannot be
// used for another request.
void sendErrorAndClose(httplib::Response &res, int status, const std::string &code, const std::string &detail,
                       const std::string &detailName)
{
    // Shared ownership, because the provider runs after this function has returned and must still
    // find the text.
    auto body = std::make_shared<std::string>(errorBody(code, detail, detailName).dump());
    res.status = status;
    // Drops text set earlier, so that the answer comes from the provider alone.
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

bool hasBody(const httplib::Request &req)
{
    // The header's presence is enough: "Content-Length: 0" counts as a body, and reading it gives
    // an empty string.
    if (req.has_header("Content-Length"))
        return true;
    std::string transfer = req.get_header_value("Transfer-Encoding");
    // The coding name is case-insensitive, so "Chunked" must match too. The cast is needed because
    // tolower is undefined for negative char values.
    for (char &c : transfer)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return transfer.find("chunked") != std::string::npos;
}

std::string readBody(const httplib::Request &req, const httplib::ContentReader &reader, std::size_t limit)
{
    std::string body;
    // Without a body the reader is not called at all.
    if (!hasBody(req))
        return body;
    bool tooLarge = false;
    const bool complete = reader([&](const char *data, std::size_t size) {
        // Checked before appending, so the string never grows past the limit: with a limit of 10
        // and 8 bytes held, 2 more are taken but 3 end the read.
        if (body.size() + size > limit) {
            tooLarge = true;
            return false;
        }
        body.append(data, size);
        return true;
    });
    // Must be tested before complete, since stopping the reader for size also makes it report
    // failure, and 413 would turn into 400.
    if (tooLarge)
        throw HttpError(413, "payload_too_large");
    if (!complete)
        throw HttpError(400, "invalid_request");
    return body;
}

nlohmann::json parseJsonObject(const std::string &body)
{
    // With exceptions switched off, a syntax error yields a discarded value. Valid JSON of another
    // kind, such as an array, is refused in the same way.
    auto json = nlohmann::json::parse(body, nullptr, false);
    if (json.is_discarded() || !json.is_object())
        throw HttpError(400, "invalid_request");
    return json;
}

// Absent and null are both errors here, but an empty string passes; callers that need content must
// check for it.
std::string requireString(const nlohmann::json &object, const char *name, std::size_t maxLength)
{
    const auto value = optionalString(object, name, maxLength);
    if (!value)
        throw invalidField(name);
    return *value;
}

std::optional<std::string> optionalString(const nlohmann::json &object, const char *name, std::size_t maxLength)
{
    const auto it = object.find(name);
    // An explicit null means the same as a missing field.
    if (it == object.end() || it->is_null())
        return std::nullopt;
    if (!it->is_string())
        throw invalidField(name);
    std::string value = it->get<std::string>();
    // The limit counts bytes, not characters: "é" takes two in UTF-8.
    if (value.size() > maxLength)
        throw invalidField(name);
    return value;
}

// Works on the JSON type, so 3.0 and "3" are refused. Negative numbers are allowed; a range is for
// the caller to check.
int64_t requireInteger(const nlohmann::json &object, const char *name)
{
    const auto it = object.find(name);
    if (it == object.end() || !it->is_number_integer())
        throw invalidField(name);
    // A value above INT64_MAX is held as unsigned and would turn negative in the conversion below.
    if (it->is_number_unsigned() && it->get<uint64_t>() > uint64_t(INT64_MAX))
        throw invalidField(name);
    return it->get<int64_t>();
}

int64_t parseDecimal(const std::string &text, const char *name)
{
    int64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The number must fill the whole text: "12x", " 12" and "+12" fail, as does a value too large
    // for int64_t, while "007" gives 7.
    if (text.empty() || ec != std::errc() || end != text.data() + text.size() || value < 0)
        throw invalidField(name);
    return value;
}

// Accepts well-formed UTF-8 without ASCII control characters, so tabs and line breaks are refused
// too. Empty text passes.
bool isPlainText(const std::string &text)
{
    std::size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c == 0x7f)
            return false;
        // The leading bits of the first byte give the sequence length; 0 marks a byte that cannot
        // start one. The size check keeps the loop below from reading past the end of a cut-off
        // sequence.
        std::size_t length = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xe ? 3 : (c >> 3) == 0x1e ? 4 : 0;
        if (length == 0 || i + length > text.size())
            return false;
        // The mask keeps the payload bits of the first byte: 0xc3 0xa9 gives 3, then 3 * 64 + 0x29
        // = 0xe9, "é".
        uint32_t point = length == 1 ? c : c & (0x7f >> length);
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xc0) != 0x80)
                return false;
            point = (point << 6) | (next & 0x3f);
        }
        static constexpr uint32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
        // Refuses a character written longer than needed (0xc0 0xaf would be 0x2f, below 0x80),
        // values beyond Unicode's range and surrogates, which UTF-8 does not allow.
        if (point < smallest[length] || point > 0x10ffff || (point >= 0xd800 && point <= 0xdfff))
            return false;
        i += length;
    }
    return true;
}

bool isPathId(const std::string &id)
{
    // One to 64 characters; neither '.' nor '/' is allowed, so an id stays a single path segment.
    if (id.empty() || id.size() > 64)
        return false;
    for (char c : id) {
        const bool ok
            = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
        if (!ok)
            return false;
    }
    return true;
}

// Same form as FileBlobStore::isValidId; a change to the id length there must be made here too.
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

// Whole seconds from the system clock, which can be set back, so differences between two calls may
// be negative.
int64_t unixNow()
{
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::string currentMonth()
{
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    // UTC, so the month changes at the same moment whatever the server's time zone. gmtime_r fills
    // the local struct, where gmtime would share one between threads.
    gmtime_r(&now, &utc);
    char text[16];
    std::strftime(text, sizeof text, "%Y-%m", &utc);
    return text;
}

} // namespace orvane::server
