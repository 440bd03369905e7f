#pragma once

// The records that the account-service client reads from the service's answers. Optional text
// members that were absent or null are empty; numbers are truncated to integers.

#include <QList>
#include <QString>

namespace orvane {

/// What registration and reset send, in the service's field order.
struct AccountKeys {
    QString email;
    /// Base64 auth hash of the new password.
    QString authHash;
    /// JSON text of KdfParams.
    QString kdfParamsJson;
    /// Base64 box of the data key under the stretched key.
    QString protectedDek;
    /// Base64 box of the data key under the recovery wrap key.
    QString protectedDekRecovery;
    /// Base64 recovery auth hash.
    QString recoveryAuthHash;
    /// The e-mailed verification code.
    QString code;
};

/// The answer of register, refresh, changePassword and resetAccount.
struct TokenPair {
    QString token;
    QString refreshToken;
    QString syncEpoch;
};

/// The answer of login.
struct LoginResult {
    QString token;
    QString kdfParamsJson;
    QString protectedDek;
    QString protectedDekRecovery;
    QString refreshToken;
    QString syncEpoch;
};

/// The answer of recover.
struct RecoverResult {
    QString token;
    QString kdfParamsJson;
    QString protectedDekRecovery;
    QString refreshToken;
    QString syncEpoch;
};

/// One pushed changeset of a pull page.
struct PullItem {
    qint64 cursor = 0;
    QString ciphertext;
};

/// One page of pull, items in the order received.
struct PullPage {
    QList<PullItem> items;
    bool hasMore = false;
    bool snapshotDue = false;
    bool bootstrapRequired = false;
};

/// A stored snapshot.
struct Bootstrap {
    qint64 cursor = 0;
    QString ciphertext;
};

/// The answer of a backup upload.
struct BackupUpload {
    QString id;
    qint64 size = 0;
};

/// One listed backup item.
struct BackupItem {
    QString id;
    QString noteId;
    qint64 size = 0;
};

} // namespace orvane
