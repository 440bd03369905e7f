/*
 * Keeps one shared, replaceable fetch hook, created on first use.
 */
#include "core/data/attachments/attachment_fetcher.h"

namespace orvane {

AttachmentFetcher &attachmentFetcher()
{
    static AttachmentFetcher hook;
    return hook;
}

} // namespace orvane
