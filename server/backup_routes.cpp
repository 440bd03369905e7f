/*
 * Stores, lists, sends and deletes an account's backed-up audio and attachments. An item has two
 * parts: an entry in the account store and a body in the blob store, joined by the entry's fileId.
 * upload() commits the body before adding the entry and remove() drops the entry before the body,
 * so an interruption leaves at worst a body without an entry. Both kinds go through the same
 * handlers, which look entries up under the caller's own account id.
 */
#include "routes.h"

#include "crypto.h"
#include "route_limits.h"
#include "service_error.h"
#include "service_log.h"
#include "session_support.h"
#include "upload_reader.h"

#include <algorithm>

namespace orvane::server {

namespace {

constexpr std::size_t kNoteIdLength = 128;
constexpr std::size_t kDownloadChunkBytes = 256 * 1024;

// What sets the two kinds apart on upload: the form field that carries the file and the largest
// file accepted.
struct KindRoutes {
    BlobKind kind;
    const char *fileField;
    int64_t fileLimit;
};

const KindRoutes kAudio{BlobKind::Audio, "audio", kAudioFileBytes};
const KindRoutes kAttachment{BlobKind::Attachment, "data", kAttachmentFileBytes};

// Accepts 1 to 128 bytes of plain text. Whether such a note exists is not checked here.
std::string requireNoteId(const UploadFields &fields)
{
    const std::string &noteId = fields.require("noteId");
    if (noteId.empty() || noteId.size() > kNoteIdLength || !isPlainText(noteId))
        throw invalidField("noteId");
    return noteId;
}

void upload(ServiceContext &context, const KindRoutes &kind, const httplib::Request &req, httplib::Response &res,
            const httplib::ContentReader &reader)
{
    const Caller caller = authenticate(context, req);
    const int64_t quota = context.options.storageQuotaBytes;
    const int64_t stored = context.store.storedBytes(caller.account.id);
    // Refuse a body that cannot fit before reading it; the exact check follows once its size is known.
    const int64_t declared = declaredLength(req);
    // The declared length covers the multipart wrapping as well, so an allowance for it is
    // subtracted to avoid refusing a file that would just fit. If that allowance were 100, with a
    // quota of 1000 and 600 stored, a declared 500 passes (600 + 500 - 100 = 1000) and 501 is
    // refused. A negative length skips the estimate.
    if (stored >= quota || (declared >= 0 && stored + declared - kMultipartOverheadBytes > quota))
        throw HttpError(429, "storage_full");

    // The file goes to the writer piece by piece as it arrives. The form's other fields are known
    // only once readUpload() returns, so they are checked after the body has been written but
    // before it is committed.
    auto writer = context.blobs.create();
    const UploadFields fields
        = readUpload(req, reader, kind.fileField, kind.fileLimit,
                     [&writer](const char *data, std::size_t size) { writer->write(data, size); });
    BlobEntry entry;
    entry.kind = kind.kind;
    entry.noteId = requireNoteId(fields);
    // Attachments bring their own id, so sending one again replaces the earlier entry. Audio gets
    // a new id each time, which makes every upload a separate item.
    if (kind.kind == BlobKind::Attachment) {
        entry.itemId = fields.require("id");
        if (!isAttachmentId(entry.itemId))
            throw HttpError(400, "invalid_id");
    } else {
        entry.itemId = randomHex(16);
    }
    // The size charged to the quota is what was written, not what the request declared.
    entry.size = writer->size();
    // From here on the body exists under its file id, so each path that ends without a stored
    // entry has to delete it.
    entry.fileId = writer->commit();
    PutBlobResult result;
    try {
        // The quota is decided here, in one step with adding the entry: two parallel uploads may
        // both have passed the estimate above, yet they can't both take the last free space.
        result = context.store.putBlob(caller.account.id, entry, quota);
    } catch (...) {
        deleteBlobFiles(context, {entry.fileId});
        throw;
    }
    if (!result.stored) {
        deleteBlobFiles(context, {entry.fileId});
        throw HttpError(429, "storage_full");
    }
    // The earlier body goes last, once the entry names the new one.
    if (result.replacedFile)
        deleteBlobFiles(context, {*result.replacedFile});
    sendJson(res, 200, Json{{"id", entry.itemId}, {"size", entry.size}});
}

void list(ServiceContext &context, BlobKind kind, const httplib::Request &req, httplib::Response &res)
{
    const Caller caller = authenticate(context, req);
    Json items = Json::array();
    for (const auto &entry : context.store.blobs(caller.account.id, kind))
        items.push_back(Json{{"id", entry.itemId}, {"noteId", entry.noteId}, {"size", entry.size}});
    sendJson(res, 200, Json{{"items", std::move(items)}});
}

void download(ServiceContext &context, BlobKind kind, const httplib::Request &req, httplib::Response &res)
{
    const Caller caller = authenticate(context, req);
    const std::string itemId = req.matches[1];
    // Account and kind are part of the lookup, so the id of someone else's item is answered like
    // one that doesn't exist.
    const auto entry = context.store.blob(caller.account.id, kind, itemId);
    if (!entry)
        throw HttpError(404, "not_found");
    // Shared because cpp-httplib keeps a copy of the content provider and calls it after this
    // function has returned; the captured pointer keeps the reader open until then.
    std::shared_ptr<BlobReader> body = context.blobs.open(entry->fileId);
    if (!body)
        throw HttpError(404, "not_found");
    res.status = 200;
    res.set_content_provider(static_cast<std::size_t>(body->size()), "application/octet-stream",
                             [body](std::size_t offset, std::size_t length, httplib::DataSink &sink) {
                                 // One call sends at most 256 KiB and cpp-httplib asks again for
                                 // the rest. With full reads, a body of 600 KiB goes out as 256,
                                 // 256 and 88 KiB.
                                 std::string buffer(std::min(length, kDownloadChunkBytes), '\0');
                                 std::size_t got = 0;
                                 // This runs while the answer is written, outside any handler's error
                                 // handling: a failure can only end the answer short.
                                 try {
                                     got = body->read(static_cast<int64_t>(offset), buffer.data(), buffer.size());
                                 } catch (const StoreError &error) {
                                     logLine(std::string("blob.read-failed ") + error.what());
                                     return false;
                                 }
                                 // The body ended before its announced size. Reporting success
                                 // without writing would have the same offset asked for again and
                                 // again.
                                 if (got == 0)
                                     return false;
                                 return sink.write(buffer.data(), got);
                             });
}

void remove(ServiceContext &context, BlobKind kind, const httplib::Request &req, httplib::Response &res,
            const httplib::ContentReader &reader)
{
    const Caller caller = authenticate(context, req);
    // The content isn't used, but a handler with a ContentReader has to take the body off the
    // connection itself.
    readBody(req, reader, kSmallBodyBytes);
    const std::string itemId = req.matches[1];
    // Removing the entry also yields the file id, so of two deletions of the same item one gets
    // the body to delete and the other a 404.
    const auto file = context.store.removeBlob(caller.account.id, kind, itemId);
    if (!file)
        throw HttpError(404, "not_found");
    deleteBlobFiles(context, {*file});
    sendJson(res, 200, Json::object());
}

} // namespace

// As the handlers refer to `context`, it must outlive the server's use of them. The group in each
// pattern becomes req.matches[1], the item id that download() and remove() read.
void registerBackupRoutes(httplib::Server &server, ServiceContext &context)
{
    using Req = const httplib::Request &;
    using Res = httplib::Response &;
    using Reader = const httplib::ContentReader &;
    // Ids in paths were checked against their pattern before routing; these patterns only split them off.
    server.Post("/orvane/audio/backup",
                [&context](Req req, Res res, Reader reader) { upload(context, kAudio, req, res, reader); });
    server.Get("/orvane/audio/backup", [&context](Req req, Res res) { list(context, BlobKind::Audio, req, res); });
    server.Get("/orvane/audio/backup/([A-Za-z0-9_-]{1,64})",
               [&context](Req req, Res res) { download(context, BlobKind::Audio, req, res); });
    server.Delete("/orvane/audio/backup/([A-Za-z0-9_-]{1,64})",
                  [&context](Req req, Res res, Reader reader) { remove(context, BlobKind::Audio, req, res, reader); });
    server.Post("/orvane/attachments",
                [&context](Req req, Res res, Reader reader) { upload(context, kAttachment, req, res, reader); });
    server.Get("/orvane/attachments", [&context](Req req, Res res) { list(context, BlobKind::Attachment, req, res); });
    server.Get("/orvane/attachments/([0-9a-f]{32})",
               [&context](Req req, Res res) { download(context, BlobKind::Attachment, req, res); });
    server.Delete("/orvane/attachments/([0-9a-f]{32})", [&context](Req req, Res res, Reader reader) {
        remove(context, BlobKind::Attachment, req, res, reader);
    });
}

} // namespace orvane::server
