/*
 * Sends verification codes by SMTP through libcurl, with a new handle for each message. The
 * constructor starts libcurl and works out from the URL whether the relay is on this machine;
 * sendCode uses that answer to decide whether encryption is required. It then has message() build
 * the text and blocks while curl pulls it through readUpload. Trouble at construction is a
 * StartupError, trouble while sending a MailError.
 */
#include "smtp_mail_outbox.h"

#include "crypto.h"
#include "service_error.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <memory>

namespace orvane::server {

namespace {

// These deleters let unique_ptr own curl's objects, so that each is released by its matching curl
// function even when an exception is thrown.
struct EasyDeleter {
    void operator()(CURL *handle) const { curl_easy_cleanup(handle); }
};
struct ListDeleter {
    void operator()(curl_slist *list) const { curl_slist_free_all(list); }
};
struct UrlDeleter {
    void operator()(CURLU *url) const { curl_url_cleanup(url); }
};
struct CurlTextDeleter {
    void operator()(char *text) const { curl_free(text); }
};

/// The message as curl reads it for the DATA command.
struct Upload {
    // A reference, so the text must outlive the transfer.
    const std::string &text;
    std::size_t offset = 0;
};

// Curl calls this until it returns 0. With 100 bytes of text and room for 64, the calls return 64,
// 36 and 0.
std::size_t readUpload(char *buffer, std::size_t size, std::size_t count, void *data)
{
    auto *upload = static_cast<Upload *>(data);
    const std::size_t n = std::min(size * count, upload->text.size() - upload->offset);
    std::memcpy(buffer, upload->text.data() + upload->offset, n);
    upload->offset += n;
    return n;
}

/// The host of an smtp:// or smtps:// URL; StartupError when it cannot be read.
std::string hostOf(const std::string &url)
{
    std::unique_ptr<CURLU, UrlDeleter> parsed(curl_url());
    if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK)
        throw StartupError("--smtp-url is not a URL");
    char *host = nullptr;
    if (curl_url_get(parsed.get(), CURLUPART_HOST, &host, 0) != CURLUE_OK || !host)
        throw StartupError("--smtp-url names no host");
    // Curl allocated the text, so it must be freed with curl_free; the returned std::string is
    // copied from it before that happens.
    std::unique_ptr<char, CurlTextDeleter> owned(host);
    return host;
}

// Compares the text only, without resolving names. Curl gives an IPv6 host in brackets, hence both
// spellings of ::1.
bool isLoopback(const std::string &host)
{
    return host == "localhost" || host == "[::1]" || host == "::1" || host.rfind("127.", 0) == 0;
}

/// The date as a mail header writes it (RFC 5322), in UTC.
std::string mailDate()
{
    // Fixed English names, because strftime would follow the locale. tm_wday counts from Sunday as
    // 0 and tm_mon from January as 0, so both index directly.
    static const char *const days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char *const months[]
        = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char text[64];
    std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d +0000", days[utc.tm_wday], utc.tm_mday,
                  months[utc.tm_mon], utc.tm_year + 1900, utc.tm_hour, utc.tm_min, utc.tm_sec);
    return text;
}

} // namespace

SmtpMailOutbox::SmtpMailOutbox(SmtpSettings settings)
    : m_settings(std::move(settings))
{
    if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK)
        throw StartupError("cannot start libcurl");
    try {
        m_localRelay = isLoopback(hostOf(m_settings.url));
    } catch (...) {
        // The destructor does not run when a constructor throws, so the global start is undone
        // here.
        curl_global_cleanup();
        throw;
    }
}

SmtpMailOutbox::~SmtpMailOutbox()
{
    curl_global_cleanup();
}

std::string SmtpMailOutbox::message(const std::string &email, const std::string &code, int validMinutes) const
{
    const VerificationMail mail = verificationMail(code, validMinutes);
    const std::string domain = m_settings.from.substr(m_settings.from.rfind('@') + 1);
    // Both addresses are put in unescaped, so they must hold no line breaks; isPlainAddress and
    // normaliseEmail refuse those. The empty line after the last header separates it from the
    // body.
    return "Date: " + mailDate() + "\r\nFrom: " + m_settings.from + "\r\nTo: " + email + "\r\nSubject: "
        + mail.subject + "\r\nMessage-ID: <" + randomHex(16) + "@" + domain
        + ">\r\nMIME-Version: 1.0\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: 8bit\r\n\r\n"
        + mail.body;
}

void SmtpMailOutbox::sendCode(const std::string &email, const std::string &code, int validMinutes)
{
    std::unique_ptr<CURL, EasyDeleter> curl(curl_easy_init());
    if (!curl)
        throw MailError("cannot start a mail transfer");
    std::unique_ptr<curl_slist, ListDeleter> recipients(curl_slist_append(nullptr, ("<" + email + ">").c_str()));
    if (!recipients)
        throw MailError("cannot start a mail transfer");
    // Curl keeps pointers to the upload, the error buffer and the recipient list instead of
    // copying them, so these and the text must live until curl_easy_perform returns.
    const std::string text = message(email, code, validMinutes);
    Upload upload{text};
    const std::string from = "<" + m_settings.from + ">";
    char error[CURL_ERROR_SIZE] = {};

    CURL *handle = curl.get();
    curl_easy_setopt(handle, CURLOPT_URL, m_settings.url.c_str());
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
    // Keeps curl from using signals for its timeouts, which would disturb a program with several
    // threads.
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, 10L);
    // Covers the whole transfer, including the 10 seconds allowed for connecting, so the caller
    // waits about 30 seconds at most.
    curl_easy_setopt(handle, CURLOPT_TIMEOUT, 30L);
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, error);
    // CURLUSESSL_ALL fails the transfer when the server offers no TLS; CURLUSESSL_TRY, for a local
    // relay, carries on without it.
    curl_easy_setopt(handle, CURLOPT_USE_SSL, m_localRelay ? CURLUSESSL_TRY : CURLUSESSL_ALL);
    if (m_settings.user) {
        curl_easy_setopt(handle, CURLOPT_USERNAME, m_settings.user->c_str());
        curl_easy_setopt(handle, CURLOPT_PASSWORD, m_settings.password.c_str());
    }
    curl_easy_setopt(handle, CURLOPT_MAIL_FROM, from.c_str());
    curl_easy_setopt(handle, CURLOPT_MAIL_RCPT, recipients.get());
    curl_easy_setopt(handle, CURLOPT_READFUNCTION, readUpload);
    curl_easy_setopt(handle, CURLOPT_READDATA, &upload);
    // Upload mode makes curl send a mail, with its text taken from the read function.
    curl_easy_setopt(handle, CURLOPT_UPLOAD, 1L);

    const CURLcode result = curl_easy_perform(handle);
    // The buffer starts empty, so when curl wrote no details the general text for the result code
    // is used.
    if (result != CURLE_OK)
        throw MailError(std::string("smtp: ") + (error[0] ? error : curl_easy_strerror(result)));
}

} // namespace orvane::server
