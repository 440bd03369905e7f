#pragma once

// A small blocking HTTP/1.1 client over plain sockets: it lets the tests send exactly the bytes
// they mean (partial bodies, false lengths) and read answers without any client library between.

#include <nlohmann/json.hpp>

#include <map>
#include <string>
#include <vector>

namespace orvane::test {

/// One answer.
struct HttpAnswer {
    int status = 0; ///< 0 when no answer came
    std::map<std::string, std::string> headers; ///< names in lower case
    std::string body; ///< de-chunked
    /// The body as JSON (discarded when it is not JSON).
    nlohmann::json json() const { return nlohmann::json::parse(body, nullptr, false); }
    /// The `error` member of a JSON body, or an empty text.
    std::string error() const;
};

/// One server-sent event.
struct SseEvent {
    std::string name;
    nlohmann::json data;
};

/// The events of an event-stream body, in order.
std::vector<SseEvent> parseEvents(const std::string &body);

/// A multipart/form-data body.
struct Multipart {
    struct Part {
        std::string name;
        std::string content;
        std::string fileName; ///< empty for a text field
    };
    std::vector<Part> parts;
    std::string boundary = "orvane-test-boundary-7f3a";
    /// Adds a text field.
    Multipart &field(const std::string &name, const std::string &value);
    /// Adds a file part.
    Multipart &file(const std::string &name, const std::string &fileName, const std::string &content);
    /// The encoded body.
    std::string body() const;
    /// The Content-Type header value.
    std::string contentType() const;
};

/// Requests to 127.0.0.1 on one port; each request uses its own connection.
class HttpClient
{
public:
    /// With a `sourceAddress` (another loopback address such as "127.0.0.2") the connections come
    /// from there, so that the service sees a second client address.
    explicit HttpClient(int port, std::string sourceAddress = {})
        : m_port(port)
        , m_sourceAddress(std::move(sourceAddress))
    {
    }

    /// Sends a request and reads the whole answer, waiting at most `timeoutMs` for each read.
    HttpAnswer request(const std::string &method, const std::string &path, const std::string &body = {},
                       const std::map<std::string, std::string> &headers = {}, int timeoutMs = 10000) const;
    /// POST of a JSON body, with a bearer token when one is given.
    HttpAnswer postJson(const std::string &path, const nlohmann::json &body, const std::string &token = {}) const;
    /// GET with a bearer token when one is given.
    HttpAnswer get(const std::string &path, const std::string &token = {}) const;
    /// POST of a multipart body with a bearer token.
    HttpAnswer postMultipart(const std::string &path, const Multipart &form, const std::string &token) const;

    /// Opens a connection; -1 on failure.
    int connect() const;

private:
    int m_port;
    std::string m_sourceAddress;
};

/// Writes all of `data`; false when the peer stopped taking it.
bool sendAll(int fd, const std::string &data);

/// Reads one answer from a connection, waiting at most `timeoutMs` for each read.
HttpAnswer readAnswer(int fd, int timeoutMs = 10000);

} // namespace orvane::test
