#pragma once

// The replaceable, application-wide hook that obtains an attachment that is not on this device
// (from the account's backup). Installed by the account side while attachment backup is active;
// on success it has already written the file through AttachmentStore::write.

#include <QByteArray>
#include <QCoroTask>
#include <QString>

#include <functional>
#include <optional>

namespace orvane {

using AttachmentFetcher = std::function<QCoro::Task<std::optional<QByteArray>>(QString id, QString ext)>;

/// The installed hook; empty while none is installed.
AttachmentFetcher &attachmentFetcher();

} // namespace orvane
