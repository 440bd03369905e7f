#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orvane::server {

/// What the connection front reads from a request head before any handler runs: enough to give
/// the body its time allowance.
struct RequestHead {
    std::string method;
    std::string path; ///< the request target without its query
    std::optional<uint64_t> contentLength; ///< none when absent or unreadable
    bool chunked = false;
};

/// The length of the head at the start of `input` (up to and including its blank line), or
/// nothing while the blank line has not arrived. `from` is where the search may start: bytes
/// before it were searched already.
std::optional<std::size_t> headLength(std::string_view input, std::size_t from = 0);

/// How many bytes of empty lines precede the request line (allowed before a request).
std::size_t leadingBlankLines(std::string_view input);

/// The request line and the two framing headers of a complete head.
RequestHead parseRequestHead(std::string_view head);

} // namespace orvane::server
