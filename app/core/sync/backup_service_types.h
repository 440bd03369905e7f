#pragma once

// What both backup services are built with, and the state errors they raise.

#include "platform/errors/message_exception.h"

#include <QCoroTask>
#include <QString>

#include <functional>

namespace orvane {

/// A fresh access token for each service call (AccountController::freshToken in the app).
using BackupTokenProvider = std::function<QCoro::Task<QString>()>;

/// Whether the controller that built a service is still the current one; once false, the
/// service's work in flight ends at its next check.
using BackupLiveness = std::function<bool()>;

/// A backup operation that cannot go on in the service's state: "note has no audio backup",
/// "session ended", "session ended before the restore completed".
class BackupStateException : public MessageException
{
public:
    using MessageException::MessageException;
};

} // namespace orvane
