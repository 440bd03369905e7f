#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace orvane::server {

/// Largest body of a settings upload.
inline constexpr std::size_t kSettingsBodyBytes = 1024 * 1024;
/// Largest body of a feedback message (it may carry the diagnostic log).
inline constexpr std::size_t kFeedbackBodyBytes = 4 * 1024 * 1024;
/// Largest body of a changeset push or snapshot upload.
inline constexpr std::size_t kSyncBodyBytes = 128 * 1024 * 1024;
/// Largest encrypted recording (the client keeps its own limit below this).
inline constexpr int64_t kAudioFileBytes = 128LL * 1024 * 1024;
/// Largest encrypted image (the client's 10 MiB limit plus the sealed box and some room).
inline constexpr int64_t kAttachmentFileBytes = 10LL * 1024 * 1024 + 64 * 1024;
/// Largest recording sent for cloud transcription.
inline constexpr int64_t kProAudioBytes = 256LL * 1024 * 1024;
/// Room for the multipart framing and text fields around a file part.
inline constexpr int64_t kMultipartOverheadBytes = 64 * 1024;

/// The largest body the route of `method` and `path` accepts.
std::size_t bodyLimitFor(const std::string &method, const std::string &path);

/// The largest body any route accepts.
std::size_t largestBodyLimit();

} // namespace orvane::server
