#pragma once

// A tiny SMTP server on 127.0.0.1 that records what it is sent: enough of the protocol (EHLO, AUTH
// PLAIN, MAIL, RCPT, DATA, QUIT) for a mail client, and a way to refuse at one step.

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace orvane::test {

/// One message as the receiver took it.
struct ReceivedMail {
    std::string user; ///< of AUTH PLAIN; empty without sign-in
    std::string password;
    std::string mailFrom; ///< the envelope sender, as sent between < >
    std::vector<std::string> recipients;
    std::string data; ///< headers and body, dot-unstuffed, without the final "."
};

class SmtpReceiver
{
public:
    /// Where the receiver says no.
    enum class Refusal { None, Recipient, Credentials };

    /// Listens on a free port of 127.0.0.1 and serves sessions one after another on a thread of its own.
    explicit SmtpReceiver(Refusal refusal = Refusal::None);
    ~SmtpReceiver();
    SmtpReceiver(const SmtpReceiver &) = delete;
    SmtpReceiver &operator=(const SmtpReceiver &) = delete;

    int port() const { return m_port; }
    /// The messages accepted so far.
    std::vector<ReceivedMail> mails() const;

private:
    void serve();
    void session(int fd);

    Refusal m_refusal;
    int m_listener = -1;
    int m_port = 0;
    std::atomic<bool> m_stopping{false};
    mutable std::mutex m_mutex;
    std::vector<ReceivedMail> m_mails;
    std::thread m_thread;
};

} // namespace orvane::test
