// The entries of the cryptography library (see platform/crypto/crypto_plugin_api.h), over Botan.
// They are its only exported symbols; no exception leaves them.

#include "platform/crypto/crypto_plugin_api.h"

#include <QFile>

#include <botan/aead.h>
#include <botan/argon2.h>
#include <botan/ed25519.h>
#include <botan/exceptn.h>
#include <botan/hash.h>
#include <botan/kdf.h>
#include <botan/pubkey.h>
#include <botan/system_rng.h>

#include <exception>

namespace {

// Argon2 variant number of Argon2id in Botan's argon2().
constexpr uint8_t kArgon2id = 2;
// 1 << 20 is 1,048,576 bytes (1 MiB), so hashing a file takes one buffer of this size however
// large the file is.
constexpr qint64 kHashChunkBytes = 1 << 20;

// Borrows the array's storage without copying, so the pointer holds only while `data` lives
// unchanged. It carries no length; callers pass the size beside it.
const uint8_t *bytes(const QByteArray &data)
{
    return reinterpret_cast<const uint8_t *>(data.constData());
}

// Copies with an explicit length, so zero bytes inside a key or digest are kept and the result
// outlives Botan's buffer.
QByteArray toQByteArray(const Botan::secure_vector<uint8_t> &data)
{
    return QByteArray(reinterpret_cast<const char *>(data.data()), qsizetype(data.size()));
}

// The text is copied out because what() belongs to the exception, which is gone once the catch
// block ends.
QString reason(const std::exception &error)
{
    return QString::fromUtf8(error.what());
}

} // namespace

// The caller provides `out` with room for `size` bytes. `size` must not be negative, since the
// cast to size_t would turn it into a huge count.
extern "C" Q_DECL_EXPORT bool orvane_crypto_random(char *out, qsizetype size, QString *error)
{
    try {
        Botan::system_rng().randomize(reinterpret_cast<uint8_t *>(out), size_t(size));
        return true;
    } catch (const std::exception &failure) {
        *error = reason(failure);
    }
    return false;
}

extern "C" Q_DECL_EXPORT bool orvane_crypto_argon2id(const orvane::Argon2idInput &input, QByteArray *out,
                                                     QString *error)
{
    try {
        // Botan writes through a raw pointer, so the buffer gets its full length first. Being
        // local, it leaves `out` untouched when the derivation throws.
        QByteArray hash(input.hashLength, Qt::Uninitialized);
        // The last three numbers are lanes, KiB and passes, in that order. All are size_t, so a
        // swap would still compile and derive a different hash.
        Botan::argon2(reinterpret_cast<uint8_t *>(hash.data()), size_t(hash.size()), input.password.constData(),
                      size_t(input.password.size()), bytes(input.salt), size_t(input.salt.size()),
                      bytes(input.secret), size_t(input.secret.size()), bytes(input.associatedData),
                      size_t(input.associatedData.size()), kArgon2id, size_t(input.parallelism),
                      size_t(input.memory), size_t(input.iterations));
        *out = hash;
        return true;
    } catch (const std::exception &failure) {
        *error = reason(failure);
    }
    return false;
}

extern "C" Q_DECL_EXPORT bool orvane_crypto_hkdf_sha256(const QByteArray &key, const QByteArray &info,
                                                        qsizetype length, QByteArray *out, QString *error)
{
    try {
        // Throws instead of returning null when the algorithm is unavailable, so `kdf` needs no
        // check. HKDF with SHA-256 can yield at most 255 * 32 = 8160 bytes.
        const auto kdf = Botan::KDF::create_or_throw("HKDF(SHA-256)");
        // An empty salt: HMAC pads it to a block of zero bytes, the same as 32 zero bytes.
        *out = toQByteArray(kdf->derive_key(size_t(length), bytes(key), size_t(key.size()), nullptr, 0, bytes(info),
                                            size_t(info.size())));
        return true;
    } catch (const std::exception &failure) {
        *error = reason(failure);
    }
    return false;
}

// Encrypting 100 bytes gives 116, the ciphertext and a 16-byte tag; decrypting those 116 gives the
// 100 back. A nonce must not repeat under one key when encrypting, and nothing here checks that.
extern "C" Q_DECL_EXPORT bool orvane_crypto_aes256_gcm(bool encrypt, const QByteArray &key, const QByteArray &nonce,
                                                       const QByteArray &associatedData, const QByteArray &in,
                                                       QByteArray *out, bool *authenticationFailed, QString *error)
{
    *authenticationFailed = false;
    try {
        auto mode = Botan::AEAD_Mode::create_or_throw("AES-256/GCM", encrypt ? Botan::ENCRYPTION : Botan::DECRYPTION);
        mode->set_key(bytes(key), size_t(key.size()));
        // The associated data has to be set after the key and before start(), because GCM
        // authenticates it ahead of the message.
        mode->set_associated_data(bytes(associatedData), size_t(associatedData.size()));
        mode->start(bytes(nonce), size_t(nonce.size()));
        // finish() works in place and resizes its buffer, so the const input is copied first.
        Botan::secure_vector<uint8_t> buffer(bytes(in), bytes(in) + in.size());
        // On decryption a wrong tag throws here, before `out` is assigned, so unverified plaintext
        // never reaches the caller. Its handler stands before the general one, which would
        // otherwise catch it and leave the flag false.
        mode->finish(buffer);
        *out = toQByteArray(buffer);
        return true;
    } catch (const Botan::Invalid_Authentication_Tag &failure) {
        *authenticationFailed = true;
        *error = reason(failure);
    } catch (const std::exception &failure) {
        *error = reason(failure);
    }
    return false;
}

extern "C" Q_DECL_EXPORT bool orvane_crypto_ed25519_verify(const QByteArray &message, const QByteArray &signature,
                                                           const QByteArray &publicKey)
{
    try {
        const Botan::Ed25519_PublicKey key(bytes(publicKey), size_t(publicKey.size()));
        // "Pure" signs the message itself, not a hash of it; a signer using the prehashed form
        // would not match.
        Botan::PK_Verifier verifier(key, "Pure");
        return verifier.verify_message(bytes(message), size_t(message.size()), bytes(signature),
                                       size_t(signature.size()));
    } catch (const std::exception &) {
        // A key or signature Botan cannot even decode verifies nothing.
        return false;
    }
}

extern "C" Q_DECL_EXPORT bool orvane_crypto_sha256_file(const QString &path, QByteArray *digest, QString *error)
{
    try {
        QFile file(path);
        // The two-argument arg() fills both places at once, so a path that itself contains "%2" is
        // shown unchanged.
        if (!file.open(QIODevice::ReadOnly)) {
            *error = QStringLiteral("Could not read %1: %2").arg(path, file.errorString());
            return false;
        }
        const auto sha = Botan::HashFunction::create_or_throw("SHA-256");
        QByteArray chunk(kHashChunkBytes, Qt::Uninitialized);
        for (;;) {
            // A 2.5 MiB file arrives as 1 MiB, 1 MiB and 0.5 MiB, then a read of 0 ends the loop.
            // An empty file ends at once and gets the digest of no bytes.
            const qint64 n = file.read(chunk.data(), chunk.size());
            if (n < 0) {
                *error = QStringLiteral("Could not read %1: %2").arg(path, file.errorString());
                return false;
            }
            if (n == 0)
                break;
            // Only the `n` bytes just read count; after a short read the rest of the chunk still
            // holds older data.
            sha->update(reinterpret_cast<const uint8_t *>(chunk.constData()), size_t(n));
        }
        *digest = toQByteArray(sha->final());
        return true;
    } catch (const std::exception &failure) {
        *error = reason(failure);
    }
    return false;
}
