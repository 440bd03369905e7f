/*
 * Streams a multipart upload, passing the file part to a sink chunk by chunk and collecting the
 * small text fields in memory. The parser's callbacks only record why they stopped; errors are
 * thrown after the parser has returned.
 */
#include "upload_reader.h"

#include "http_support.h"
#include "service_error.h"

#include <charconv>
#include <exception>

namespace orvane::server {

namespace {
constexpr std::size_t kTextFieldBytes = 1024;
} // namespace

// A field that was sent empty is returned as it is; only an absent one throws.
const std::string &UploadFields::require(const std::string &name) const
{
    const auto it = text.find(name);
    if (it == text.end())
        throw invalidField(name);
    return it->second;
}

// The sink may have received bytes before this throws, so the caller must not treat them as a
// complete file until it returns.
UploadFields readUpload(const httplib::Request &req, const httplib::ContentReader &reader, const std::string &fileField,
                        int64_t fileLimit, const FileSink &sink)
{
    if (!req.is_multipart_form_data() || !hasBody(req))
        throw HttpError(400, "invalid_request");
    UploadFields fields;
    std::string current;
    bool inFile = false;
    bool malformed = false;
    bool tooLarge = false;
    std::exception_ptr failure;
    const bool complete = reader(
        [&](const httplib::MultipartFormData &part) {
            current = part.name;
            inFile = part.name == fileField;
            if (inFile) {
                if (fields.sawFile) {
                    malformed = true;
                    return false;
                }
                fields.sawFile = true;
            } else {
                // Creates the field even if no data follows, and makes a repeated name keep only
                // its last value.
                fields.text[current].clear();
            }
            return true;
        },
        [&](const char *data, std::size_t size) {
            if (!inFile) {
                std::string &value = fields.text[current];
                // The limit applies to the whole field across chunks: 1000 bytes held plus 24
                // pass, plus 25 fail.
                if (value.size() + size > kTextFieldBytes) {
                    malformed = true;
                    return false;
                }
                value.append(data, size);
                return true;
            }
            // Tested before the sink is called, so it never receives a chunk that crosses the
            // limit.
            if (fields.fileBytes + static_cast<int64_t>(size) > fileLimit) {
                tooLarge = true;
                return false;
            }
            // The reader is cpp-httplib's parser: carry a storage failure past it instead of through it.
            try {
                sink(data, size);
            } catch (...) {
                failure = std::current_exception();
                return false;
            }
            fields.fileBytes += static_cast<int64_t>(size);
            return true;
        });
    // Stopping a callback also makes the reader report failure, so the specific causes are
    // examined before `complete`; otherwise a storage error or an oversized file would end as a
    // plain 400.
    if (failure)
        std::rethrow_exception(failure);
    if (tooLarge)
        throw HttpError(413, "payload_too_large");
    if (malformed || !complete)
        throw HttpError(400, "invalid_request");
    if (!fields.sawFile)
        throw invalidField(fileField);
    return fields;
}

int64_t declaredLength(const httplib::Request &req)
{
    if (!req.has_header("Content-Length"))
        return -1;
    const std::string text = req.get_header_value("Content-Length");
    int64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole header must be one non-negative number: "12x" stops early, an empty or overflowing
    // value sets `ec`, and each gives -1, the same as no header.
    if (ec != std::errc() || end != text.data() + text.size() || value < 0)
        return -1;
    return value;
}

} // namespace orvane::server
