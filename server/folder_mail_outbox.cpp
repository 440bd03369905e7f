/*
 * Writes each verification mail as a numbered ".eml" file, first under a ".part" name and then
 * renamed, so that whoever collects ".eml" files finds only finished ones. The counter holds the
 * last number used; it is restored from the folder at start and moves on only after a successful
 * rename. A mutex covers the whole delivery.
 */
#include "folder_mail_outbox.h"

#include "service_error.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <iomanip>
#include <sstream>

namespace orvane::server {

namespace {
constexpr const char *kExtension = ".eml";

// 7 becomes "00000007.eml", so names sort by number. The width is a minimum: a ninth digit makes
// the name longer.
std::string fileName(uint64_t number)
{
    std::ostringstream name;
    name << std::setw(8) << std::setfill('0') << number << kExtension;
    return name.str();
}
} // namespace

FolderMailOutbox::FolderMailOutbox(std::filesystem::path folder)
    : m_folder(std::move(folder))
{
    std::error_code error;
    std::filesystem::create_directories(m_folder, error);
    if (error)
        throw StartupError("cannot create the mail folder " + m_folder.string() + ": " + error.message());
    for (const auto &entry : std::filesystem::directory_iterator(m_folder, error)) {
        if (entry.path().extension() != kExtension)
            continue;
        uint64_t number = 0;
        const std::string stem = entry.path().stem().string();
        const auto [end, ec] = std::from_chars(stem.data(), stem.data() + stem.size(), number);
        // The whole stem must be a number: "00000041.eml" counts as 41, "12a.eml" is passed over.
        // An emptied folder starts again at 1.
        if (ec == std::errc() && end == stem.data() + stem.size() && number > m_counter)
            m_counter = number;
    }
}

void FolderMailOutbox::sendCode(const std::string &email, const std::string &code, int validMinutes)
{
    const VerificationMail mail = verificationMail(code, validMinutes);
    const std::string text = "To: " + email + "\r\nSubject: " + mail.subject
        + "\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n" + mail.body;

    // Held from choosing the number until the counter moves, so two threads cannot write the same
    // file.
    std::lock_guard lock(m_mutex);
    const uint64_t number = m_counter + 1;
    const std::filesystem::path target = m_folder / fileName(number);
    const std::filesystem::path part = m_folder / (fileName(number) + ".part");
    // O_TRUNC and not O_EXCL: a failed delivery leaves the number unused, so the next one may meet
    // its leftover file and must overwrite it.
    const int fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        throw MailError(std::string("cannot write a mail: ") + std::strerror(errno));
    std::size_t done = 0;
    bool ok = true;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ok = false;
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    // close comes first in the expression so that it runs even after a failed write; its own error
    // also fails the mail.
    ok = ::close(fd) == 0 && ok;
    std::error_code error;
    if (ok)
        std::filesystem::rename(part, target, error);
    if (!ok || error) {
        // The outcome of this removal is ignored; the exception is thrown either way.
        std::filesystem::remove(part, error);
        throw MailError("cannot write a mail");
    }
    m_counter = number;
}

} // namespace orvane::server
