#include "http_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>

namespace orvane::test {

namespace {

// The lambda takes unsigned char because std::tolower is undefined for negative values, which
// bytes above 127 would be in a signed char.
std::string lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

// Joins the chunks of a chunked body. For "4\r\nWiki\r\n0\r\n\r\n" the size line ends at 1, four
// bytes are copied from 3, and pos moves to 1 + 2 + 4 + 2 = 9, where the size 0 ends the loop.
std::string dechunk(const std::string &raw)
{
    std::string out;
    std::size_t pos = 0;
    while (pos < raw.size()) {
        const std::size_t lineEnd = raw.find("\r\n", pos);
        if (lineEnd == std::string::npos)
            break;
        // The size is hexadecimal; stoul stops at the first other character, so an extension after
        // ";" is ignored.
        const std::size_t size = std::stoul(raw.substr(pos, lineEnd - pos), nullptr, 16);
        if (size == 0)
            break;
        out.append(raw, lineEnd + 2, size);
        pos = lineEnd + 2 + size + 2;
    }
    return out;
}

} // namespace

// A body that is not JSON parses to a discarded value, which is not an object, so it also ends in
// the empty text.
std::string HttpAnswer::error() const
{
    const auto value = json();
    if (value.is_object() && value.contains("error") && value["error"].is_string())
        return value["error"].get<std::string>();
    return {};
}

// Splits the stream at blank lines; a last block without one still counts. Several data lines of a
// block are joined with nothing between them, and a block without an event name is dropped.
std::vector<SseEvent> parseEvents(const std::string &body)
{
    std::vector<SseEvent> events;
    std::size_t pos = 0;
    while (pos < body.size()) {
        std::size_t end = body.find("\n\n", pos);
        if (end == std::string::npos)
            end = body.size();
        const std::string block = body.substr(pos, end - pos);
        pos = end + 2;
        SseEvent event;
        std::string data;
        std::size_t linePos = 0;
        while (linePos <= block.size()) {
            std::size_t lineEnd = block.find('\n', linePos);
            if (lineEnd == std::string::npos)
                lineEnd = block.size();
            const std::string line = block.substr(linePos, lineEnd - linePos);
            if (line.rfind("event: ", 0) == 0)
                event.name = line.substr(7);
            else if (line.rfind("data: ", 0) == 0)
                data += line.substr(6);
            linePos = lineEnd + 1;
        }
        if (event.name.empty())
            continue;
        // Parsing without exceptions: an event whose data is missing or not JSON is kept, with a
        // discarded value as its data.
        event.data = nlohmann::json::parse(data, nullptr, false);
        events.push_back(std::move(event));
    }
    return events;
}

Multipart &Multipart::field(const std::string &name, const std::string &value)
{
    parts.push_back({name, value, {}});
    return *this;
}

Multipart &Multipart::file(const std::string &name, const std::string &fileName, const std::string &content)
{
    parts.push_back({name, content, fileName});
    return *this;
}

// Names and contents are copied as they are, so a quote in a name or the boundary inside a content
// would change the framing.
std::string Multipart::body() const
{
    std::string out;
    for (const auto &part : parts) {
        out += "--" + boundary + "\r\n";
        out += "Content-Disposition: form-data; name=\"" + part.name + "\"";
        // The empty file name is what marks a text field; such a part gets neither a filename nor
        // a type of its own.
        if (!part.fileName.empty())
            out += "; filename=\"" + part.fileName + "\"\r\nContent-Type: application/octet-stream";
        out += "\r\n\r\n" + part.content + "\r\n";
    }
    out += "--" + boundary + "--\r\n";
    return out;
}

std::string Multipart::contentType() const
{
    return "multipart/form-data; boundary=" + boundary;
}

// The caller owns the returned descriptor and must close it; on each failure path it is closed
// here.
int HttpClient::connect() const
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    if (!m_sourceAddress.empty()) {
        // The source port stays 0, so the kernel picks a free one and only the address is fixed.
        sockaddr_in source{};
        source.sin_family = AF_INET;
        if (::inet_pton(AF_INET, m_sourceAddress.c_str(), &source.sin_addr) != 1
            || ::bind(fd, reinterpret_cast<sockaddr *>(&source), sizeof source) != 0) {
            ::close(fd);
            return -1;
        }
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(m_port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// send may take only part of the data, so the loop goes on from done. MSG_NOSIGNAL turns a
// connection closed by the peer into an error return; otherwise SIGPIPE would end the test
// process.
bool sendAll(int fd, const std::string &data)
{
    std::size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::send(fd, data.data() + done, data.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Leaves the descriptor open for the caller. The time-out applies to each wait, not to the whole
// answer, and a body cut short by it is returned as far as it came, with the status already set.
HttpAnswer readAnswer(int fd, int timeoutMs)
{
    std::string raw;
    HttpAnswer answer;
    std::size_t headerEnd = std::string::npos;
    int64_t contentLength = -1;
    bool chunked = false;
    char buffer[65536];
    while (true) {
        if (headerEnd != std::string::npos) {
            // The 4 is the blank line "\r\n\r\n": with headerEnd at 100 and 150 bytes read, 46
            // bytes of body are there.
            const std::size_t have = raw.size() - headerEnd - 4;
            if (contentLength >= 0 && have >= static_cast<std::size_t>(contentLength))
                break;
            // The search starts at headerEnd so that an empty chunked body is found too: the line
            // break before its "0" belongs to the head.
            if (chunked && raw.find("\r\n0\r\n\r\n", headerEnd) != std::string::npos)
                break;
        }
        pollfd waiting{fd, POLLIN, 0};
        if (::poll(&waiting, 1, timeoutMs) <= 0)
            break;
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n < 0 && errno == EINTR)
            continue;
        // Zero means the peer closed, which is the normal end of an answer with neither a length
        // nor chunks.
        if (n <= 0)
            break;
        raw.append(buffer, static_cast<std::size_t>(n));
        if (headerEnd == std::string::npos) {
            headerEnd = raw.find("\r\n\r\n");
            if (headerEnd == std::string::npos)
                continue;
            std::size_t lineStart = raw.find("\r\n") + 2;
            // In "HTTP/1.1 200 OK" the code takes the three characters from offset 9.
            answer.status = std::stoi(raw.substr(9, 3));
            while (lineStart < headerEnd) {
                const std::size_t lineEnd = raw.find("\r\n", lineStart);
                const std::string line = raw.substr(lineStart, lineEnd - lineStart);
                const std::size_t colon = line.find(':');
                if (colon != std::string::npos) {
                    std::string value = line.substr(colon + 1);
                    value.erase(0, value.find_first_not_of(' '));
                    // A header that is repeated keeps its last value.
                    answer.headers[lower(line.substr(0, colon))] = value;
                }
                lineStart = lineEnd + 2;
            }
            if (answer.headers.count("content-length"))
                contentLength = std::stoll(answer.headers["content-length"]);
            chunked = lower(answer.headers["transfer-encoding"]) == "chunked";
        }
    }
    if (headerEnd == std::string::npos)
        return answer;
    const std::string rest = raw.substr(headerEnd + 4);
    answer.body = chunked ? dechunk(rest) : rest;
    return answer;
}

// Content-Length is always sent, even as 0, so a test that needs a missing or false length has to
// write its own text with connect and sendAll.
HttpAnswer HttpClient::request(const std::string &method, const std::string &path, const std::string &body,
                               const std::map<std::string, std::string> &headers, int timeoutMs) const
{
    const int fd = connect();
    if (fd < 0)
        return {};
    std::string text = method + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n";
    for (const auto &[name, value] : headers)
        text += name + ": " + value + "\r\n";
    text += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    HttpAnswer answer;
    if (sendAll(fd, text))
        answer = readAnswer(fd, timeoutMs);
    ::close(fd);
    return answer;
}

HttpAnswer HttpClient::postJson(const std::string &path, const nlohmann::json &body, const std::string &token) const
{
    std::map<std::string, std::string> headers{{"Content-Type", "application/json"}};
    if (!token.empty())
        headers["Authorization"] = "Bearer " + token;
    return request("POST", path, body.dump(), headers);
}

HttpAnswer HttpClient::get(const std::string &path, const std::string &token) const
{
    std::map<std::string, std::string> headers;
    if (!token.empty())
        headers["Authorization"] = "Bearer " + token;
    return request("GET", path, {}, headers);
}

// Unlike the other helpers this one sends the Authorization header even when the token is empty.
HttpAnswer HttpClient::postMultipart(const std::string &path, const Multipart &form, const std::string &token) const
{
    return request("POST", path, form.body(),
                   {{"Content-Type", form.contentType()}, {"Authorization", "Bearer " + token}});
}

} // namespace orvane::test
