#pragma once

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>

namespace orvane::server {

/// Answers keep their members in the order they are written.
using Json = nlohmann::ordered_json;

/// Sends a JSON answer.
void sendJson(httplib::Response &res, int status, const Json &body);

/// Sends {"error": code} with the status, and {detailName: detail} (by default {"field": name}) when a
/// detail is given.
void sendError(httplib::Response &res, int status, const std::string &code, const std::string &detail = {},
               const std::string &detailName = "field");

/// Sends the error as sendError() does and ends the connection afterwards, so that the rest of a
/// request body that was refused unread is never read.
void sendErrorAndClose(httplib::Response &res, int status, const std::string &code, const std::string &detail = {},
                       const std::string &detailName = "field");

/// Whether the request announces a body (a length or chunked transfer). Without either there is
/// none: reading would wait for the client to close the connection.
bool hasBody(const httplib::Request &req);

/// The request body read whole, or HttpError 413 "payload_too_large" as soon as it passes `limit`.
std::string readBody(const httplib::Request &req, const httplib::ContentReader &reader, std::size_t limit);

/// The body as a JSON object, or HttpError 400 "invalid_request".
nlohmann::json parseJsonObject(const std::string &body);

/// A string member that must be there, at most `maxLength` bytes; invalidField(name) otherwise.
std::string requireString(const nlohmann::json &object, const char *name, std::size_t maxLength);

/// A string member that may be absent or null; invalidField(name) when it is of another type or too long.
std::optional<std::string> optionalString(const nlohmann::json &object, const char *name, std::size_t maxLength);

/// An integer member that must be there; invalidField(name) otherwise.
int64_t requireInteger(const nlohmann::json &object, const char *name);

/// A non-negative decimal number from the query or form field `name`; invalidField(name) otherwise.
int64_t parseDecimal(const std::string &text, const char *name);

/// Whether `text` is well-formed UTF-8 without control characters.
bool isPlainText(const std::string &text);

/// Whether `id` is a path id: 1 to 64 of A-Z, a-z, 0-9, "-" and "_".
bool isPathId(const std::string &id);

/// Whether `id` is an attachment id: 32 lower-case hexadecimal digits.
bool isAttachmentId(const std::string &id);

/// Seconds since the Unix epoch.
int64_t unixNow();

/// The current month in UTC as "YYYY-MM".
std::string currentMonth();

} // namespace orvane::server
