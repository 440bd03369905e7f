/*
 * Plays the server side of an SMTP conversation on the loopback address and keeps the messages it
 * is given. The constructor opens the listener and then starts a thread in serve(), which accepts
 * one connection at a time and passes it to session(). That method reads commands through
 * LineReader, answers with sendLine() and adds finished messages to m_mails under the mutex, from
 * where mails() copies them. The destructor sets a flag that serve() looks at between connections.
 */
#include "smtp_receiver.h"

#include <QByteArray>
#include <QList>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>

namespace orvane::test {

namespace {

bool sendLine(int fd, const std::string &line)
{
    const std::string text = line + "\r\n";
    // MSG_NOSIGNAL turns a write to a closed connection into an error; otherwise SIGPIPE could end
    // the whole test process. A partial send counts as failure.
    return ::send(fd, text.data(), text.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(text.size());
}

/// Reads lines from a connection, waiting at most 10 s for each.
class LineReader
{
public:
    explicit LineReader(int fd)
        : m_fd(fd)
    {
    }
    // Gives one line without its CRLF. Bytes after it stay in the buffer, so when "A\r\nB\r\n"
    // arrives at once, the second call answers "B" without waiting. False means a timeout, an
    // error or a closed connection; an unfinished line is not handed out.
    bool next(std::string &line)
    {
        while (true) {
            const auto end = m_buffer.find("\r\n");
            if (end != std::string::npos) {
                line = m_buffer.substr(0, end);
                m_buffer.erase(0, end + 2);
                return true;
            }
            pollfd waiter{m_fd, POLLIN, 0};
            if (::poll(&waiter, 1, 10000) <= 0)
                return false;
            char chunk[4096];
            const ssize_t n = ::recv(m_fd, chunk, sizeof chunk, 0);
            if (n <= 0)
                return false;
            m_buffer.append(chunk, static_cast<std::size_t>(n));
        }
    }

private:
    int m_fd;
    std::string m_buffer;
};

std::string upper(std::string text)
{
    // toupper() is undefined for negative values, hence the unsigned char parameter for bytes
    // above 127.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
    return text;
}

/// The address between "<" and ">" of a MAIL FROM or RCPT TO line.
std::string addressOf(const std::string &line)
{
    const auto open = line.find('<');
    const auto close = line.find('>', open);
    return open == std::string::npos || close == std::string::npos ? line : line.substr(open + 1, close - open - 1);
}

} // namespace

SmtpReceiver::SmtpReceiver(Refusal refusal)
    : m_refusal(refusal)
{
    m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The port stays 0, which lets the system pick a free one; getsockname() then reads back which
    // it was.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // On failure m_port stays 0 and no thread is started; the destructor copes with both cases.
    if (m_listener < 0 || ::bind(m_listener, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0
        || ::listen(m_listener, 8) != 0
        || ::getsockname(m_listener, reinterpret_cast<sockaddr *>(&address), &length) != 0)
        return;
    m_port = ntohs(address.sin_port);
    m_thread = std::thread([this] { serve(); });
}

SmtpReceiver::~SmtpReceiver()
{
    // The thread is joined before the listener is closed, so it never polls a closed descriptor.
    // An idle thread notices the flag after about 50 ms; a session under way has to end first.
    m_stopping = true;
    if (m_thread.joinable())
        m_thread.join();
    if (m_listener >= 0)
        ::close(m_listener);
}

std::vector<ReceivedMail> SmtpReceiver::mails() const
{
    std::lock_guard lock(m_mutex);
    return m_mails;
}

void SmtpReceiver::serve()
{
    while (!m_stopping) {
        pollfd waiter{m_listener, POLLIN, 0};
        // The short timeout is what makes the loop look at m_stopping even when nobody connects.
        if (::poll(&waiter, 1, 50) <= 0)
            continue;
        const int fd = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        session(fd);
        ::close(fd);
    }
}

void SmtpReceiver::session(int fd)
{
    LineReader reader(fd);
    ReceivedMail mail;
    std::string line;
    if (!sendLine(fd, "220 receiver.test ESMTP"))
        return;
    while (reader.next(line)) {
        // For a command without arguments find() answers npos and substr() takes the whole line,
        // as with "QUIT".
        const std::string verb = upper(line.substr(0, line.find(' ')));
        if (verb == "EHLO" || verb == "HELO") {
            // The hyphen after 250 says that more lines follow; the space in the next one marks
            // the last.
            sendLine(fd, "250-receiver.test");
            sendLine(fd, "250 AUTH PLAIN");
        } else if (verb == "AUTH") {
            // "AUTH PLAIN " has 11 characters, so data sent with the command starts at index 11.
            // If there is none, an empty 334 challenge asks for it on the next line.
            std::string response = line.size() > 11 ? line.substr(11) : std::string();
            if (response.empty() || response == "=") {
                sendLine(fd, "334 ");
                if (!reader.next(response))
                    return;
            }
            // PLAIN: authorisation id, NUL, user, NUL, password.
            const QByteArray decoded = QByteArray::fromBase64(QByteArray::fromStdString(response));
            // NUL, "user", NUL, "pass" splits into an empty part, "user" and "pass". With any
            // other number of parts the stored sign-in stays as it was.
            const QList<QByteArray> parts = decoded.split('\0');
            if (parts.size() == 3) {
                mail.user = parts[1].toStdString();
                mail.password = parts[2].toStdString();
            }
            // The answer depends on the chosen refusal alone, not on what was sent, and the
            // session goes on either way.
            sendLine(fd, m_refusal == Refusal::Credentials ? "535 5.7.8 Authentication credentials invalid"
                                                           : "235 2.7.0 Authentication successful");
        } else if (verb == "MAIL") {
            mail.mailFrom = addressOf(line);
            sendLine(fd, "250 OK");
        } else if (verb == "RCPT") {
            // A refused address is not recorded, and the connection stays open for the client's
            // next command.
            if (m_refusal == Refusal::Recipient) {
                sendLine(fd, "550 5.1.1 No such mailbox");
                continue;
            }
            mail.recipients.push_back(addressOf(line));
            sendLine(fd, "250 OK");
        } else if (verb == "DATA") {
            sendLine(fd, "354 End data with <CR><LF>.<CR><LF>");
            std::string data;
            // A lone "." ends the message. Clients double a leading dot, so "..a" is stored as
            // ".a".
            while (reader.next(line) && line != ".")
                data += (line.rfind("..", 0) == 0 ? line.substr(1) : line) + "\r\n";
            mail.data = data;
            {
                // The message is stored before the 250 goes out, so a client that has seen the
                // answer will find it in mails(). The lock is released before sending.
                std::lock_guard lock(m_mutex);
                m_mails.push_back(mail);
            }
            sendLine(fd, "250 OK queued");
        } else if (verb == "QUIT") {
            sendLine(fd, "221 Bye");
            return;
        } else if (verb == "RSET" || verb == "NOOP") {
            sendLine(fd, "250 OK");
        } else {
            sendLine(fd, "502 Command not implemented");
        }
    }
}

} // namespace orvane::test
