#include "routes.h"

#include "route_limits.h"
#include "service_error.h"
#include "session_support.h"
#include "upload_reader.h"

namespace orvane::server {

namespace {

constexpr int kPageSize = 100;
/// A page stops early once its texts pass this size, so that a few huge changesets cannot make one
/// answer unbounded.
constexpr std::size_t kPageBytes = 16 * 1024 * 1024;
/// Changesets after the newest snapshot at which a snapshot is invited.
constexpr int64_t kSnapshotEvery = 100;
/// Snapshots kept per account; changesets older than the oldest kept one are collected.
constexpr int kSnapshotsKept = 3;
constexpr std::size_t kDeviceIdLength = 128;
/// Room for the JSON around a pushed ciphertext (device id and name, escapes included).
constexpr int64_t kPushFramingBytes = 4096;

std::string requireDeviceId(const nlohmann::json &body)
{
    std::string deviceId = requireString(body, "deviceId", kDeviceIdLength);
    if (deviceId.empty())
        throw invalidField("deviceId");
    return deviceId;
}

/// HttpError 429 "storage_full" before the body is read when the declared body cannot fit in the
/// account's sync allowance (the exact check is the store's, once the body is read).
void refuseWhatCannotFit(const ServiceContext &context, const Caller &caller, const httplib::Request &req)
{
    const int64_t quota = context.options.syncQuotaBytes;
    const int64_t stored = context.store.syncBounds(caller.account.id).storedBytes;
    const int64_t declared = declaredLength(req);
    if (stored >= quota || (declared >= 0 && stored + declared - kPushFramingBytes > quota))
        throw HttpError(429, "storage_full");
}

std::string requireCiphertext(const nlohmann::json &body)
{
    std::string ciphertext = requireString(body, "ciphertext", kSyncBodyBytes);
    if (ciphertext.empty())
        throw invalidField("ciphertext");
    return ciphertext;
}

void push(ServiceContext &context, const httplib::Request &req, httplib::Response &res,
          const httplib::ContentReader &reader)
{
    const Caller caller = authenticate(context, req);
    refuseWhatCannotFit(context, caller, req);
    const auto body = parseJsonObject(readBody(req, reader, kSyncBodyBytes));
    const std::string deviceId = requireDeviceId(body);
    const std::string ciphertext = requireCiphertext(body);
    optionalString(body, "deviceName", 256);
    const auto cursor = context.store.appendChangeset(caller.account.id, deviceId, ciphertext, unixNow(),
                                                      context.options.syncQuotaBytes);
    if (!cursor)
        throw HttpError(429, "storage_full");
    sendJson(res, 200, Json{{"cursor", *cursor}});
}

void pull(ServiceContext &context, const httplib::Request &req, httplib::Response &res)
{
    const Caller caller = authenticate(context, req);
    if (!req.has_param("after"))
        throw invalidField("after");
    const int64_t after = parseDecimal(req.get_param_value("after"), "after");
    std::optional<std::string> excludeDevice;
    if (req.has_param("excludeDevice")) {
        excludeDevice = req.get_param_value("excludeDevice");
        if (excludeDevice->size() > kDeviceIdLength)
            throw invalidField("excludeDevice");
    }
    const SyncBounds bounds = context.store.syncBounds(caller.account.id);
    // The changesets right after `after` were collected: only a snapshot can bring the device forward.
    if (after < bounds.gcFloor) {
        sendJson(
            res, 200,
            Json{{"items", Json::array()}, {"hasMore", false}, {"snapshotDue", false}, {"bootstrapRequired", true}});
        return;
    }
    const auto items = context.store.changesetsAfter(caller.account.id, after, excludeDevice, kPageSize + 1);
    Json list = Json::array();
    std::size_t pageBytes = 0;
    bool hasMore = false;
    for (const auto &item : items) {
        if (list.size() == static_cast<std::size_t>(kPageSize)
            || (!list.empty() && pageBytes + item.ciphertext.size() > kPageBytes)) {
            hasMore = true;
            break;
        }
        pageBytes += item.ciphertext.size();
        list.push_back(Json{{"cursor", item.cursor}, {"ciphertext", item.ciphertext}});
    }
    const bool snapshotDue
        = context.store.changesetCountAfter(caller.account.id, bounds.newestSnapshot) >= kSnapshotEvery;
    sendJson(res, 200,
             Json{{"items", std::move(list)},
                  {"hasMore", hasMore},
                  {"snapshotDue", snapshotDue},
                  {"bootstrapRequired", false}});
}

void bootstrap(ServiceContext &context, const httplib::Request &req, httplib::Response &res)
{
    const Caller caller = authenticate(context, req);
    if (!req.has_param("device") || req.get_param_value("device").empty()
        || req.get_param_value("device").size() > kDeviceIdLength)
        throw invalidField("device");
    std::optional<int64_t> before;
    if (req.has_param("before"))
        before = parseDecimal(req.get_param_value("before"), "before");
    const auto snapshot = context.store.newestSnapshot(caller.account.id, before);
    if (!snapshot) {
        sendJson(res, 200, Json::object());
        return;
    }
    sendJson(res, 200, Json{{"cursor", snapshot->cursor}, {"ciphertext", snapshot->ciphertext}});
}

void pushSnapshot(ServiceContext &context, const httplib::Request &req, httplib::Response &res,
                  const httplib::ContentReader &reader)
{
    // A snapshot is not refused up front when the account is full: storing it may collect enough
    // changesets to make room, which the store works out.
    const Caller caller = authenticate(context, req);
    const auto body = parseJsonObject(readBody(req, reader, kSyncBodyBytes));
    const std::string deviceId = requireDeviceId(body);
    const int64_t cursor = requireInteger(body, "coveringCursor");
    const std::string ciphertext = requireCiphertext(body);
    const SyncBounds bounds = context.store.syncBounds(caller.account.id);
    // A snapshot cannot cover pushes that never happened; collecting on its word would lose them.
    if (cursor < 1 || cursor > bounds.lastCursor)
        throw invalidField("coveringCursor");
    switch (context.store.storeSnapshot(caller.account.id, deviceId, cursor, ciphertext, unixNow(), kSnapshotsKept,
                                        context.options.syncQuotaBytes)) {
    case SnapshotOutcome::Stored:
        sendJson(res, 200, Json{{"accepted", true}});
        return;
    case SnapshotOutcome::Stale:
        sendJson(res, 200, Json{{"accepted", false}});
        return;
    case SnapshotOutcome::OverQuota:
        throw HttpError(429, "storage_full");
    }
}

} // namespace

void registerSyncRoutes(httplib::Server &server, ServiceContext &context)
{
    using Req = const httplib::Request &;
    using Res = httplib::Response &;
    using Reader = const httplib::ContentReader &;
    server.Post("/orvane/sync/push", [&context](Req req, Res res, Reader reader) { push(context, req, res, reader); });
    server.Get("/orvane/sync/pull", [&context](Req req, Res res) { pull(context, req, res); });
    server.Get("/orvane/sync/bootstrap", [&context](Req req, Res res) { bootstrap(context, req, res); });
    server.Post("/orvane/sync/snapshot",
                [&context](Req req, Res res, Reader reader) { pushSnapshot(context, req, res, reader); });
}

} // namespace orvane::server
