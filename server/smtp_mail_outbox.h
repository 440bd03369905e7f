#pragma once

#include "mail_outbox.h"

#include <optional>
#include <string>

namespace orvane::server {

/// Where and how SMTP mail is sent.
struct SmtpSettings {
    std::string url; ///< smtp://host:port (STARTTLS) or smtps://host:port (TLS from the start)
    std::optional<std::string> user; ///< sign in to the server when set
    std::string password; ///< read from a file; never logged
    std::string from; ///< the sender address
};

/// Sends each mail through an SMTP server with libcurl, one connection per mail. Over `smtp://` the
/// server must offer STARTTLS unless it runs on this machine (a local relay): codes never cross a
/// network in the clear, and neither does the password. Server certificates are verified.
class SmtpMailOutbox : public MailOutbox
{
public:
    /// Keeps the settings; StartupError when the URL cannot be read.
    explicit SmtpMailOutbox(SmtpSettings settings);
    ~SmtpMailOutbox() override;
    SmtpMailOutbox(const SmtpMailOutbox &) = delete;
    SmtpMailOutbox &operator=(const SmtpMailOutbox &) = delete;

    void sendCode(const std::string &email, const std::string &code, int validMinutes) override;

private:
    std::string message(const std::string &email, const std::string &code, int validMinutes) const;

    SmtpSettings m_settings;
    bool m_localRelay = false;
};

} // namespace orvane::server
