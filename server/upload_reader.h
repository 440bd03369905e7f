#pragma once

#include <httplib.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>

namespace orvane::server {

/// Where the bytes of a multipart file part go.
using FileSink = std::function<void(const char *data, std::size_t size)>;

/// The text fields of a multipart upload, with whether its file part came.
struct UploadFields {
    std::map<std::string, std::string> text;
    bool sawFile = false;
    int64_t fileBytes = 0;
    /// A text field, or invalidField(name) when it is missing.
    const std::string &require(const std::string &name) const;
};

/// Streams a multipart body: the part named `fileField` goes to `sink` as it arrives (at most
/// `fileLimit` bytes, else HttpError 413), every other part is a short text field. HttpError 400
/// for a body that is not multipart, is cut off, repeats the file part or lacks it.
UploadFields readUpload(const httplib::Request &req, const httplib::ContentReader &reader, const std::string &fileField,
                        int64_t fileLimit, const FileSink &sink);

/// The declared body length, or -1 when the request does not declare one.
int64_t declaredLength(const httplib::Request &req);

} // namespace orvane::server
