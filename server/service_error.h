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

/// The store cannot be reached just now (its database server is down or the connection broke);
/// nothing was changed, or the change is in doubt only when the connection broke while committing.
/// The request may succeed later: it is answered 503.
class StoreUnavailableError : public StoreError
{
public:
    explicit StoreUnavailableError(const std::string &message)
        : StoreError(message)
    {
    }
};

/// The store cannot hold a value the client sent (for example a NUL character in a text): the
/// request is answered 400 and nothing is changed.
class StoreValueError : public StoreError
{
public:
    explicit StoreValueError(const std::string &message)
        : StoreError(message)
    {
    }
};

/// A refusal that becomes the HTTP answer: its status, the `error` code of the JSON body and, for
/// a request field that is missing or wrong, the field's name in `field`.
class HttpError : public std::runtime_error
{
public:
    HttpError(int status, const std::string &code, const std::string &field = {})
        : std::runtime_error(code)
        , m_status(status)
        , m_code(code)
        , m_detail(field)
    {
    }
    /// A refusal whose answer names what it is about in a member of its own, {"error": code, name: value}.
    static HttpError naming(int status, const std::string &code, const std::string &name, const std::string &value)
    {
        HttpError error(status, code, value);
        error.m_detailName = name;
        return error;
    }
    /// The HTTP status of the answer.
    int status() const { return m_status; }
    /// The `error` member of the answer.
    const std::string &code() const { return m_code; }
    /// The request field at fault, or what else the refusal names; empty when it names nothing.
    const std::string &detail() const { return m_detail; }
    /// The answer's member that holds detail(): "field" unless the refusal says otherwise.
    const std::string &detailName() const { return m_detailName; }

private:
    int m_status;
    std::string m_code;
    std::string m_detail;
    std::string m_detailName = "field";
};

/// HttpError 400 "invalid_request" naming the field that is missing, of the wrong type or out of bounds.
inline HttpError invalidField(const std::string &field)
{
    return HttpError(400, "invalid_request", field);
}

} // namespace orvane::server
