/*
 * Works out which image files can accompany printed or exported notes. References are collected
 * from the Markdown, then each distinct id is looked up in the local store and, failing that,
 * requested from the backup. It ends up either in the path map or in the missing count, which the
 * caller passes to confirmMissingAttachments before going on.
 */
#include "core/print/attachment_sources.h"

#include "core/app/app_folders.h"
#include "core/data/attachments/attachment_fetcher.h"
#include "core/data/attachments/attachment_store.h"
#include "core/widgets/prompts.h"

#include <QSet>

#include <optional>

namespace orvane {

namespace {

// The backup may be unreachable or refuse; to the caller that is one more missing image.
QCoro::Task<bool> fetchedFromBackup(QString id, QString ext)
{
    const AttachmentFetcher fetcher = attachmentFetcher();
    if (!fetcher)
        co_return false;
    try {
        auto fetching = fetcher(id, ext);
        const std::optional<QByteArray> bytes = co_await std::move(fetching);
        // Only the arrival of the bytes is reported; the bytes are dropped. The caller then lists
        // the attachment's local path, so the fetcher itself must have stored the file there.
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
    AttachmentSources found = co_await std::move(finding);
    co_return found;
}

QCoro::Task<AttachmentSources> attachmentSourcesForRefs(QList<AttachmentKey> refs)
{
    AttachmentSources result;
    QSet<QString> seen;
    for (const AttachmentKey &ref : refs) {
        if (seen.contains(ref.id))
            continue;
        // Marked before the lookup, so an unavailable image is counted once however often it is
        // referenced. For a.png, a.jpg and b.png with only b unavailable, sources holds
        // "attachments/a.png" and missing is 1.
        seen.insert(ref.id);
        auto checking = AttachmentStore::exists(ref.id, ref.ext);
        bool available = co_await std::move(checking);
        if (!available) {
            auto fetching = fetchedFromBackup(ref.id, ref.ext);
            available = co_await std::move(fetching);
        }
        if (available)
            result.sources.insert(attachmentRef(ref.id, ref.ext), attachmentFilePath(ref.id, ref.ext));
        else
            ++result.missing;
    }
    co_return result;
}

QCoro::Task<bool> confirmMissingAttachments(ProviderContainer &container, int missing, QString action,
                                            QString confirmLabel)
{
    if (missing == 0)
        co_return true;
    const std::shared_ptr<Prompts> prompts = container.read(promptsProvider);
    // One missing image with the action "export" gives "1 image is not on this device and will be
    // left out of the export."
    const QString message = QStringLiteral("%1 %2 not on this device and will be left out of the %3.")
                                .arg(QString::number(missing),
                                     missing == 1 ? QStringLiteral("image is") : QStringLiteral("images are"), action);
    auto asking = prompts->confirm({.message = message,
                                    .confirmLabel = confirmLabel,
                                    .title = QStringLiteral("Some images are missing")});
    const std::optional<bool> answer = co_await std::move(asking);
    // An empty answer compares unequal to true, so it counts as a refusal just like an explicit
    // no.
    co_return answer == true;
}

} // namespace orvane
