/*
 * Derives the account's keys and seals and opens boxes through cryptoLibrary(), turning the
 * failures it reports by return value, flag and text into typed exceptions. seal and open both go
 * through gcm, and open splits off the nonce that seal put in front. Only deriveMasterKey moves
 * its work to a pool thread; the other coroutines here never suspend for theirs, so HKDF, encrypt
 * and decrypt run on the calling thread.
 */
#include "core/sync/crypto/sync_crypto.h"

#include "core/sync/crypto/crypto_exceptions.h"
#include "core/sync/crypto/worker_call.h"
#include "platform/crypto/crypto_library.h"
#include "platform/text/trim.h"

namespace orvane {

namespace {

void requireKey(const QByteArray &key)
{
    if (key.size() != SyncCrypto::kKeyBytes) {
        throw CryptoArgumentException(QStringLiteral("A key must be %1 bytes, not %2")
                                          .arg(SyncCrypto::kKeyBytes)
                                          .arg(key.size()));
    }
}

// AES-256-GCM of `in` under `key`; Botan's failures as CryptoException, a tag that does not
// verify as CryptoAuthenticationException.
QByteArray gcm(bool encrypt, const QByteArray &key, const QByteArray &nonce, const QByteArray &associatedData,
               const QByteArray &in)
{
    requireKey(key);
    QByteArray out;
    bool authenticationFailed = false;
    QString error;
    if (cryptoLibrary().aesGcm(encrypt, key, nonce, associatedData, in, &out, &authenticationFailed, &error))
        return out;
    // The flag is tested before the general case so that callers can tell a failed tag from other
    // library errors. Either way out is dropped, and no unverified clear text leaves this
    // function.
    if (authenticationFailed)
        throw CryptoAuthenticationException(QStringLiteral("Decryption failed (wrong key or altered data): ") + error);
    throw CryptoException(error);
}

} // namespace

// The parameters are passed on without a range check here; if the library refuses them, its text
// arrives as a CryptoException.
QByteArray SyncCrypto::argon2id(const QByteArray &password, const QByteArray &salt,
                                const KdfParams &params, const QByteArray &secret,
                                const QByteArray &associatedData)
{
    Argon2idInput input;
    input.password = password;
    input.salt = salt;
    input.secret = secret;
    input.associatedData = associatedData;
    input.parallelism = params.parallelism;
    input.memory = params.memory;
    input.iterations = params.iterations;
    input.hashLength = params.hashLength;
    QByteArray out;
    QString error;
    if (!cryptoLibrary().argon2id(input, &out, &error))
        throw CryptoException(error);
    return out;
}

// The input key's length is not checked here, unlike in seal and open. The same key and label give
// the same bytes each time, so changing a label makes everything sealed under the old derived key
// impossible to open.
QByteArray SyncCrypto::hkdf(const QByteArray &key, QStringView label)
{
    QByteArray out;
    QString error;
    if (!cryptoLibrary().hkdf(key, label.toUtf8(), kKeyBytes, &out, &error))
        throw CryptoException(error);
    return out;
}

QByteArray SyncCrypto::randomKey()
{
    QByteArray key(kKeyBytes, Qt::Uninitialized);
    randomBytes(key.data(), key.size());
    return key;
}

QByteArray SyncCrypto::seal(const QByteArray &key, const QByteArray &clear,
                            const QByteArray &associatedData)
{
    requireKey(key);
    // GCM loses its protection if a nonce repeats under one key, so each call draws a new one. It
    // is not secret and travels in the box: 100 clear bytes become 12 + 100 + 16 = 128.
    QByteArray nonce(kNonceBytes, Qt::Uninitialized);
    randomBytes(nonce.data(), nonce.size());
    return nonce + gcm(true, key, nonce, associatedData, clear);
}

QByteArray SyncCrypto::open(const QByteArray &box, const QByteArray &key,
                            const QByteArray &associatedData)
{
    // Keeps first() and sliced() below within range. A box of exactly 28 bytes passes, being an
    // empty clear text; 27 bytes are refused before any decryption.
    if (box.size() < kBoxOverhead) {
        throw CryptoArgumentException(
            QStringLiteral("A sealed box needs at least %1 bytes, this one has %2")
                .arg(kBoxOverhead)
                .arg(box.size()));
    }
    return gcm(false, key, box.first(kNonceBytes), associatedData, box.sliced(kNonceBytes));
}

QString SyncCrypto::normalizeEmail(const QString &email)
{
    return trimWs(email).toLower();
}

QCoro::Task<QByteArray> SyncCrypto::deriveMasterKey(QString email, QString password)
{
    const QByteArray salt = normalizeEmail(email).toUtf8();
    const QByteArray secret = password.toUtf8();
    // Here secret is the password, passed as argon2id's first argument; the parameter of that name
    // stays empty. The lambda copies both arrays, so the worker does not depend on this
    // coroutine's locals.
    auto derivation = runOnWorker([salt, secret] { return argon2id(secret, salt, KdfParams{}); });
    co_return co_await derivation;
}

QCoro::Task<QByteArray> SyncCrypto::deriveAuthHash(QByteArray masterKey)
{
    co_return hkdf(masterKey, kAuthLabel);
}

QCoro::Task<QByteArray> SyncCrypto::deriveStretchedKey(QByteArray masterKey)
{
    co_return hkdf(masterKey, kWrapLabel);
}

QCoro::Task<QByteArray> SyncCrypto::deriveRecoveryWrapKey(QByteArray recoveryKey)
{
    co_return hkdf(recoveryKey, kRecoveryWrapLabel);
}

QCoro::Task<QByteArray> SyncCrypto::deriveRecoveryAuthHash(QByteArray recoveryKey)
{
    // Same parent as the recovery wrap key; only the label keeps the two apart, so the value shown
    // to the service does not reveal the wrapping key.
    co_return hkdf(recoveryKey, kRecoveryAuthLabel);
}

QCoro::Task<QByteArray> SyncCrypto::deriveSek(QByteArray dataKey)
{
    // This and the three derivations below start from the same data key and differ only in label,
    // so a box sealed for one purpose fails its tag check under another's key.
    co_return hkdf(dataKey, kSyncLabel);
}

QCoro::Task<QByteArray> SyncCrypto::deriveAudioKey(QByteArray dataKey)
{
    co_return hkdf(dataKey, kAudioLabel);
}

QCoro::Task<QByteArray> SyncCrypto::deriveAttachmentKey(QByteArray dataKey)
{
    co_return hkdf(dataKey, kAttachmentLabel);
}

QCoro::Task<QByteArray> SyncCrypto::deriveSettingsKey(QByteArray dataKey)
{
    co_return hkdf(dataKey, kSettingsLabel);
}

QCoro::Task<QByteArray> SyncCrypto::encrypt(QByteArray key, QByteArray clear)
{
    // Passes no associated data, so decrypt cannot open a box that seal bound to some; that needs
    // open with the same bytes.
    co_return seal(key, clear);
}

QCoro::Task<QByteArray> SyncCrypto::decrypt(QByteArray box, QByteArray key)
{
    co_return open(box, key);
}

} // namespace orvane
