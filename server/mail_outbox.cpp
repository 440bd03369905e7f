/*
 * Builds the subject and CRLF-ended plain-text body of the code mail as one value, sending
 * nothing.
 */
#include "mail_outbox.h"

namespace orvane::server {

VerificationMail verificationMail(const std::string &code, int validMinutes)
{
    return {"Your Orvane verification code",
            "Your Orvane verification code is " + code + ".\r\nIt expires in " + std::to_string(validMinutes)
                + " minutes.\r\n"};
}

} // namespace orvane::server
