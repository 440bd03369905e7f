/*
 * Finds where a request head ends in the buffered input and takes the method, path and body
 * framing from it. The functions keep no state, so the caller passes the grown buffer again. Parts
 * that cannot be read leave their fields at the defaults instead of raising an error.
 */
#include "request_head.h"

#include <charconv>

namespace orvane::server {

namespace {

// `prefix` must be in lower case, since only `text` is folded.
bool startsWithNoCase(std::string_view text, std::string_view prefix)
{
    if (text.size() < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != prefix[i])
            return false;
    }
    return true;
}

std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

} // namespace

std::optional<std::size_t> headLength(std::string_view input, std::size_t from)
{
    // The four-byte end marker may straddle old and new bytes, so the search backs up three: after
    // 10 searched bytes it starts at 7.
    from = from >= 3 ? from - 3 : 0;
    const std::size_t end = input.find("\r\n\r\n", from);
    if (end == std::string_view::npos)
        return std::nullopt;
    return end + 4;
}

std::size_t leadingBlankLines(std::string_view input)
{
    std::size_t count = 0;
    while (input.substr(count, 2) == "\r\n")
        count += 2;
    return count;
}

RequestHead parseRequestHead(std::string_view head)
{
    RequestHead result;
    std::size_t lineEnd = head.find("\r\n");
    const std::string_view requestLine = head.substr(0, lineEnd);
    const std::size_t methodEnd = requestLine.find(' ');
    if (methodEnd != std::string_view::npos) {
        result.method = std::string(requestLine.substr(0, methodEnd));
        std::string_view target = requestLine.substr(methodEnd + 1);
        // Without a space or a '?', find() gives npos and substr() keeps the whole rest.
        target = target.substr(0, target.find(' '));
        result.path = std::string(target.substr(0, target.find('?')));
    }
    while (lineEnd != std::string_view::npos) {
        const std::size_t start = lineEnd + 2;
        lineEnd = head.find("\r\n", start);
        const std::string_view line = head.substr(start, lineEnd == std::string_view::npos ? lineEnd : lineEnd - start);
        if (startsWithNoCase(line, "content-length:")) {
            const std::string_view value = trimmed(line.substr(15));
            uint64_t length = 0;
            const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), length);
            // The number must fill the whole value and fit 64 bits, so "12a" is passed over. Once
            // a length is accepted, later ones are ignored.
            if (ec == std::errc() && end == value.data() + value.size() && !result.contentLength)
                result.contentLength = length;
        } else if (startsWithNoCase(line, "transfer-encoding:")) {
            std::string value(line.substr(18));
            for (char &c : value)
                c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
            result.chunked = result.chunked || value.find("chunked") != std::string::npos;
        }
    }
    return result;
}

} // namespace orvane::server
