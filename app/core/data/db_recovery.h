#pragma once

// Opening the note database when the file there may belong to another installation. The packaged
// (`msix`) and the portable copy each keep their own key, so each parks the other's database
// under the other's name and brings its own parked database back; a database that no kind can
// claim is set aside under an ".unreadable-" name. Nothing that cannot be decrypted is deleted.

#include "core/app/install_kind.h"
#include "core/data/orvane_database.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <memory>

namespace orvane {

/// Asks the user whether to continue with an empty library; completes only once they agree.
using RecoveryConfirmation = std::function<QCoro::Task<void>()>;

/// Opens the database at `path` (creating its folder when missing), recovering from a file that
/// `key` does not decrypt: for `msix` and `portable`, this kind's parked set is brought back and
/// the unreadable set parked under the other kind's name, asking `confirm` first only when this
/// kind has no parked set to fall back on; for `msixStore`, after `confirm`, the unreadable set
/// is set aside. Errors other than a not-a-database error pass on with no file moved;
/// DbFileMoveException when a set cannot be moved, rather than open an empty library in its place.
QCoro::Task<std::unique_ptr<OrvaneDatabase>> openDbWithRecovery(RecoveryConfirmation confirm, InstallKind kind,
                                                                QString key, QString nodeId, QString path);

} // namespace orvane
