#pragma once

#include <stdexcept>
#include <string>

namespace orvane::server {

/// A mail could not be handed on (the relay refused it, could not be reached, or the folder could
/// not be written). The text is fit for the log: it never holds the code or a password.
class MailError : public std::runtime_error
{
public:
    explicit MailError(const std::string &message)
        : std::runtime_error(message)
    {
    }
};

/// The subject and plain-text body of the mail that carries a verification code.
struct VerificationMail {
    std::string subject;
    std::string body; ///< lines ended by CRLF
};

/// The verification mail for `code`, valid for `validMinutes`.
VerificationMail verificationMail(const std::string &code, int validMinutes);

/// Where verification codes are sent: a folder that a relay picks up (development and tests), or
/// an SMTP server.
class MailOutbox
{
public:
    virtual ~MailOutbox() = default;
    /// Sends the verification mail with `code` to `email`; MailError when it could not be sent.
    virtual void sendCode(const std::string &email, const std::string &code, int validMinutes) = 0;
};

} // namespace orvane::server
