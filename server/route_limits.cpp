/*
 * Picks a body limit by exact method and path, falling back to the small JSON limit.
 */
#include "route_limits.h"

#include "routes.h"

namespace orvane::server {

std::size_t bodyLimitFor(const std::string &method, const std::string &path)
{
    if (method == "POST") {
        // File routes add room for the multipart framing: a 256 MiB recording may come in a body
        // 64 KiB larger.
        if (path == "/orvane/audio/backup")
            return static_cast<std::size_t>(kAudioFileBytes + kMultipartOverheadBytes);
        if (path == "/orvane/attachments")
            return static_cast<std::size_t>(kAttachmentFileBytes + kMultipartOverheadBytes);
        if (path == "/orvane/pro/transcribe")
            return static_cast<std::size_t>(kProAudioBytes + kMultipartOverheadBytes);
        if (path == "/orvane/sync/push" || path == "/orvane/sync/snapshot")
            return kSyncBodyBytes;
        if (path == "/orvane/feedback")
            return kFeedbackBodyBytes;
        if (path == "/orvane/pro/structure")
            return kSettingsBodyBytes;
    }
    if (method == "PUT" && path == "/orvane/account/settings")
        return kSettingsBodyBytes;
    return kSmallBodyBytes;
}

std::size_t largestBodyLimit()
{
    // Must stay the highest value bodyLimitFor() can return, so raising another limit above it
    // means changing this too.
    return static_cast<std::size_t>(kProAudioBytes + kMultipartOverheadBytes);
}

} // namespace orvane::server
