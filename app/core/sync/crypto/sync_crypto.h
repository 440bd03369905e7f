#pragma once

// The account's key hierarchy and its one sealed-box format. Every key is 32 bytes: the master key
// comes from the password through Argon2id, every other key from its parent through HKDF with a
// label of its own, so what the account service stores (the auth hashes) cannot unwrap anything.
// A sealed box is nonce (12 bytes) + ciphertext + GCM tag (16 bytes) under AES-256-GCM.
//
// The awaitable forms are for the event loop; the blocking forms (argon2id, hkdf, seal, open) are
// for workers that seal or open large data.

#include "core/sync/crypto/kdf_params.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <QStringView>

namespace orvane {

class SyncCrypto
{
public:
    SyncCrypto() = delete;

    /// Length of every key, in bytes.
    static constexpr int kKeyBytes = 32;
    /// Length of a box's nonce.
    static constexpr int kNonceBytes = 12;
    /// Length of a box's tag.
    static constexpr int kTagBytes = 16;
    /// What a box adds to its clear text: nonce and tag.
    static constexpr int kBoxOverhead = kNonceBytes + kTagBytes;

    /// HKDF labels of the derived keys.
    static constexpr char16_t kAuthLabel[] = u"orvane-auth-v1";
    static constexpr char16_t kWrapLabel[] = u"orvane-wrap-v1";
    static constexpr char16_t kRecoveryWrapLabel[] = u"orvane-recovery-v1";
    static constexpr char16_t kRecoveryAuthLabel[] = u"orvane-recovery-auth-v1";
    static constexpr char16_t kSyncLabel[] = u"orvane-sync-v1";
    static constexpr char16_t kAudioLabel[] = u"orvane-audio-v1";
    static constexpr char16_t kAttachmentLabel[] = u"orvane-attachment-v1";
    static constexpr char16_t kSettingsLabel[] = u"orvane-settings-v1";

    /// The master key: Argon2id v1.3 over the password exactly as typed, salted with the
    /// normalised e-mail, with the fixed KdfParams. Runs on a worker (19 MiB, tens of ms).
    static QCoro::Task<QByteArray> deriveMasterKey(QString email, QString password);

    /// Proves the password to the service ("orvane-auth-v1" from the master key).
    static QCoro::Task<QByteArray> deriveAuthHash(QByteArray masterKey);
    /// Seals the data key under the password ("orvane-wrap-v1" from the master key).
    static QCoro::Task<QByteArray> deriveStretchedKey(QByteArray masterKey);
    /// Seals the data key under the recovery key ("orvane-recovery-v1").
    static QCoro::Task<QByteArray> deriveRecoveryWrapKey(QByteArray recoveryKey);
    /// Proves the recovery key to the service ("orvane-recovery-auth-v1").
    static QCoro::Task<QByteArray> deriveRecoveryAuthHash(QByteArray recoveryKey);
    /// Changesets and snapshots ("orvane-sync-v1" from the data key).
    static QCoro::Task<QByteArray> deriveSek(QByteArray dataKey);
    /// Recording backups ("orvane-audio-v1" from the data key).
    static QCoro::Task<QByteArray> deriveAudioKey(QByteArray dataKey);
    /// Image attachment backups ("orvane-attachment-v1" from the data key).
    static QCoro::Task<QByteArray> deriveAttachmentKey(QByteArray dataKey);
    /// The settings blob ("orvane-settings-v1" from the data key).
    static QCoro::Task<QByteArray> deriveSettingsKey(QByteArray dataKey);

    /// 32 bytes from the system's secure random source.
    static QByteArray randomKey();

    /// A sealed box of `clear` under `key` with a fresh nonce and no associated data.
    /// Throws CryptoArgumentException for a key that is not 32 bytes.
    static QCoro::Task<QByteArray> encrypt(QByteArray key, QByteArray clear);
    /// The clear text of a sealed box. Throws CryptoArgumentException for a box under 28 bytes
    /// or a key that is not 32 bytes, CryptoAuthenticationException for a wrong key or altered
    /// bytes.
    static QCoro::Task<QByteArray> decrypt(QByteArray box, QByteArray key);

    /// Blocking Argon2id (version 1.3). `secret` and `associatedData` are empty for the master
    /// key; they exist for the published test vectors.
    static QByteArray argon2id(const QByteArray &password, const QByteArray &salt,
                               const KdfParams &params, const QByteArray &secret = {},
                               const QByteArray &associatedData = {});
    /// Blocking HKDF-SHA-256 with an empty salt, the UTF-8 label as info, 32 bytes out.
    static QByteArray hkdf(const QByteArray &key, QStringView label);
    /// Blocking encrypt with optional associated data (the recording frames bind their position).
    static QByteArray seal(const QByteArray &key, const QByteArray &clear,
                           const QByteArray &associatedData = {});
    /// Blocking decrypt with optional associated data; throws as decrypt().
    static QByteArray open(const QByteArray &box, const QByteArray &key,
                           const QByteArray &associatedData = {});
    /// The e-mail as the salt sees it: surrounding white space removed, then lower-cased.
    static QString normalizeEmail(const QString &email);
};

} // namespace orvane
