/*
 * Gets an attachment's bytes from the store, else from the installed fetcher, and lets
 * simultaneous requests share one attempt. fetchShared() finds or adds an entry in a static table,
 * and fill() runs fetchBytes() for it and takes the entry out again on success and on failure.
 * Waiters hold the entry by shared pointer, so they can read it after its removal. The table has
 * no lock.
 */
#include "core/widgets/attachment_image.h"

#include "core/data/attachments/attachment_fetcher.h"
#include "core/data/attachments/attachment_refs.h"
#include "core/data/attachments/attachment_store.h"
#include "core/data/attachments/attachment_types.h"
#include "platform/async/shared_operation.h"

#include <QHash>

#include <memory>
#include <optional>

namespace orvane {

namespace {

// One fetch in progress, awaited by every view of the same attachment.
struct InFlight {
    std::shared_ptr<SharedOperation> operation = std::make_shared<SharedOperation>();
    QByteArray bytes;
};

QHash<QString, std::shared_ptr<InFlight>> &inFlight()
{
    static QHash<QString, std::shared_ptr<InFlight>> fetches;
    return fetches;
}

void forget(const QString &key, const std::shared_ptr<InFlight> &flight)
{
    // Removes the entry only while it is still this fetch, so a newer one under the same key
    // stays.
    if (inFlight().value(key) == flight)
        inFlight().remove(key);
}

QCoro::Task<void> fill(std::shared_ptr<InFlight> flight, QString key, QString id, QString ext)
{
    try {
        auto fetching = AttachmentImage::fetchBytes(id, ext);
        flight->bytes = co_await fetching;
    } catch (...) {
        // Forgotten before the rethrow, so the next request tries again and does not join a failed
        // fetch.
        forget(key, flight);
        throw;
    }
    forget(key, flight);
}

} // namespace

QCoro::Task<QByteArray> AttachmentImage::fetchBytes(QString id, QString ext)
{
    auto reading = AttachmentStore::read(id, ext);
    std::optional<QByteArray> stored = co_await reading;
    if (stored)
        co_return std::move(*stored);
    // Read now, not earlier: a fetcher installed since the last attempt (a sign-in) counts.
    const AttachmentFetcher fetcher = attachmentFetcher();
    if (fetcher) {
        auto fetching = fetcher(id, ext);
        std::optional<QByteArray> fetched = co_await fetching;
        if (fetched)
            co_return std::move(*fetched);
    }
    throw AttachmentUnavailableException(id);
}

QCoro::Task<QByteArray> AttachmentImage::fetchShared(QString id, QString ext)
{
    const QString key = id + u'.' + ext;
    std::shared_ptr<InFlight> flight = inFlight().value(key);
    if (!flight) {
        flight = std::make_shared<InFlight>();
        // Inserted before the start: a fetch that finishes at once would otherwise be forgotten
        // first and then stay in the table.
        inFlight().insert(key, flight);
        SharedOperation::run(flight->operation, fill(flight, key, id, ext));
    }
    auto waiting = SharedOperation::wait(flight->operation);
    co_await waiting;
    // Copied, not moved, because other waiters read the same bytes.
    co_return QByteArray(flight->bytes);
}

QString AttachmentImage::label(const QString &id, const QString &ext)
{
    return attachmentRef(id, ext);
}

} // namespace orvane
