/*
 * Turns attachment references into a map of file paths for an export and counts those that cannot
 * be had. The notes are first flattened into one list of references; then each distinct id is
 * looked up in the local store and, only if absent there, asked of the fetch hook.
 */
#include "features/notes/actions/attachment_sources.h"

#include "core/app/app_folders.h"
#include "core/data/attachments/attachment_fetcher.h"
#include "core/data/attachments/attachment_store.h"

#include <QSet>

namespace orvane {

namespace {

// Whether the hook brought the file; a hook that fails means it is not available.
QCoro::Task<bool> fetched(QString id, QString ext)
{
    const AttachmentFetcher fetch = attachmentFetcher();
    if (!fetch)
        co_return false;
    try {
        auto fetching = fetch(id, ext);
        const std::optional<QByteArray> bytes = co_await fetching;
        // Only whether bytes came back matters, so an empty but present array counts as fetched.
        co_return bytes.has_value();
    } catch (...) {
        co_return false;
    }
}

} // namespace

QCoro::Task<AttachmentSources> attachmentSourcesFor(QList<Note> notes)
{
    QList<AttachmentKey> refs;
    for (const Note &note : notes)
        refs.append(referencedAttachments(note.markdown()));
    auto finding = attachmentSourcesForRefs(refs);
    AttachmentSources found = co_await finding;
    co_return found;
}

QCoro::Task<AttachmentSources> attachmentSourcesForRefs(QList<AttachmentKey> refs)
{
    AttachmentSources found;
    QSet<QString> seen;
    for (const AttachmentKey &ref : refs) {
        // Compared by id alone: after a.png, a later a.jpg is skipped and adds to neither the map
        // nor the count.
        if (seen.contains(ref.id))
            continue;
        seen.insert(ref.id);
        auto checking = AttachmentStore::exists(ref.id, ref.ext);
        bool available = co_await checking;
        if (!available) {
            auto fetching = fetched(ref.id, ref.ext);
            available = co_await fetching;
        }
        if (available)
            found.sources.insert(attachmentRef(ref.id, ref.ext), attachmentFilePath(ref.id, ref.ext));
        else
            ++found.missing;
    }
    co_return found;
}

} // namespace orvane
