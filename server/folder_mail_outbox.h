#pragma once

#include "mail_outbox.h"

#include <cstdint>
#include <filesystem>
#include <mutex>

namespace orvane::server {

/// Delivers mail by writing each message as one file into a folder that a mail relay (or a test)
/// picks up. Files are named by a running number, never by the address.
class FolderMailOutbox : public MailOutbox
{
public:
    /// Uses (and creates) `folder`; numbering continues after the highest number already there.
    explicit FolderMailOutbox(std::filesystem::path folder);

    void sendCode(const std::string &email, const std::string &code, int validMinutes) override;

private:
    std::filesystem::path m_folder;
    std::mutex m_mutex;
    uint64_t m_counter = 0;
};

} // namespace orvane::server
