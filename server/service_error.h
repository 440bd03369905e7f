#pragma once

#include <stdexcept>
#include <string>

namespace orvane::server {

/// The service cannot start: bad options, an unusable data folder or key.
class StartupError : public std::runtime_error
{
public:
    explicit StartupError(const std::string &message)
        : std::runtime_error(message)
    {
    }
};

/// A storage operation failed (database or blob files).
class StoreError : public std::runtime_error
{
public:
    explicit StoreError(const std::string &message)
        : std::runtime_error(message)
    {
    }
};

/// A refusal that becomes the HTTP answer: its status and the `error` code of the JSON body.
class HttpError : public std::runtime_error
{
public:
    HttpError(int status, const std::string &code)
        : std::runtime_error(code)
        , m_status(status)
        , m_code(code)
    {
    }
    /// The HTTP status of the answer.
    int status() const { return m_status; }
    /// The `error` member of the answer.
    const std::string &code() const { return m_code; }

private:
    int m_status;
    std::string m_code;
};

} // namespace orvane::server
