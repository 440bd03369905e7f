#include "core/sync/crypto/sync_crypto.h"

#include "core/sync/crypto/crypto_exceptions.h"
#include "core/sync/crypto/worker_call.h"
#include "platform/text/trim.h"

#include <botan/aead.h>
#include <botan/argon2.h>
#include <botan/exceptn.h>
#include <botan/kdf.h>
#include <botan/system_rng.h>

#include <memory>

namespace orvane {

namespace {

// Argon2 variant number of Argon2id in Botan's argon2().
constexpr uint8_t kArgon2id = 2;

const uint8_t *bytes(const QByteArray &data)
{
    return reinterpret_cast<const uint8_t *>(data.constData());
}

void requireKey(const QByteArray &key)
{
    if (key.size() != SyncCrypto::kKeyBytes) {
        throw CryptoArgumentException(QStringLiteral("A key must be %1 bytes, not %2")
                                          .arg(SyncCrypto::kKeyBytes)
                                          .arg(key.size()));
    }
}

std::unique_ptr<Botan::AEAD_Mode> gcm(const QByteArray &key, Botan::Cipher_Dir direction,
                                      const QByteArray &associatedData)
{
    requireKey(key);
    auto mode = Botan::AEAD_Mode::create_or_throw("AES-256/GCM", direction);
    mode->set_key(bytes(key), size_t(key.size()));
    mode->set_associated_data(bytes(associatedData), size_t(associatedData.size()));
    return mode;
}

QByteArray toQByteArray(const Botan::secure_vector<uint8_t> &data)
{
    return QByteArray(reinterpret_cast<const char *>(data.data()), qsizetype(data.size()));
}

} // namespace

QByteArray SyncCrypto::argon2id(const QByteArray &password, const QByteArray &salt,
                                const KdfParams &params, const QByteArray &secret,
                                const QByteArray &associatedData)
{
    QByteArray out(params.hashLength, Qt::Uninitialized);
    Botan::argon2(reinterpret_cast<uint8_t *>(out.data()), size_t(out.size()), password.constData(),
                  size_t(password.size()), bytes(salt), size_t(salt.size()), bytes(secret),
                  size_t(secret.size()), bytes(associatedData), size_t(associatedData.size()),
                  kArgon2id, size_t(params.parallelism), size_t(params.memory),
                  size_t(params.iterations));
    return out;
}

QByteArray SyncCrypto::hkdf(const QByteArray &key, QStringView label)
{
    const QByteArray info = label.toUtf8();
    const auto kdf = Botan::KDF::create_or_throw("HKDF(SHA-256)");
    // An empty salt: HMAC pads it to a block of zero bytes, the same as 32 zero bytes.
    const auto out = kdf->derive_key(size_t(kKeyBytes), bytes(key), size_t(key.size()), nullptr, 0,
                                     bytes(info), size_t(info.size()));
    return toQByteArray(out);
}

QByteArray SyncCrypto::randomKey()
{
    QByteArray key(kKeyBytes, Qt::Uninitialized);
    Botan::system_rng().randomize(reinterpret_cast<uint8_t *>(key.data()), size_t(key.size()));
    return key;
}

QByteArray SyncCrypto::seal(const QByteArray &key, const QByteArray &clear,
                            const QByteArray &associatedData)
{
    const auto mode = gcm(key, Botan::ENCRYPTION, associatedData);
    Botan::secure_vector<uint8_t> nonce(kNonceBytes);
    Botan::system_rng().randomize(nonce.data(), nonce.size());
    mode->start(nonce);
    Botan::secure_vector<uint8_t> buffer(bytes(clear), bytes(clear) + clear.size());
    mode->finish(buffer);
    QByteArray box;
    box.reserve(kNonceBytes + qsizetype(buffer.size()));
    box.append(reinterpret_cast<const char *>(nonce.data()), kNonceBytes);
    box.append(reinterpret_cast<const char *>(buffer.data()), qsizetype(buffer.size()));
    return box;
}

QByteArray SyncCrypto::open(const QByteArray &box, const QByteArray &key,
                            const QByteArray &associatedData)
{
    if (box.size() < kBoxOverhead) {
        throw CryptoArgumentException(
            QStringLiteral("A sealed box needs at least %1 bytes, this one has %2")
                .arg(kBoxOverhead)
                .arg(box.size()));
    }
    const auto mode = gcm(key, Botan::DECRYPTION, associatedData);
    mode->start(bytes(box), size_t(kNonceBytes));
    Botan::secure_vector<uint8_t> buffer(bytes(box) + kNonceBytes, bytes(box) + box.size());
    try {
        mode->finish(buffer);
    } catch (const Botan::Invalid_Authentication_Tag &error) {
        throw CryptoAuthenticationException(
            QStringLiteral("Decryption failed (wrong key or altered data): ")
            + QString::fromUtf8(error.what()));
    }
    return toQByteArray(buffer);
}

QString SyncCrypto::normalizeEmail(const QString &email)
{
    return trimWs(email).toLower();
}

QCoro::Task<QByteArray> SyncCrypto::deriveMasterKey(QString email, QString password)
{
    const QByteArray salt = normalizeEmail(email).toUtf8();
    const QByteArray secret = password.toUtf8();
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
    co_return hkdf(recoveryKey, kRecoveryAuthLabel);
}

QCoro::Task<QByteArray> SyncCrypto::deriveSek(QByteArray dataKey)
{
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
    co_return seal(key, clear);
}

QCoro::Task<QByteArray> SyncCrypto::decrypt(QByteArray box, QByteArray key)
{
    co_return open(box, key);
}

} // namespace orvane
