#pragma once

// The cryptography library: liborvane_crypto.so, beside libapp.so in the data folder. It holds
// the app's Botan code, so that Botan and the libraries under it (OpenSSL's libcrypto, bzip2,
// SQLite, TrouSerS) are mapped on the first use of a key, a sealed box or a model digest instead
// of when the app starts. The app reaches it through cryptoLibrary() (crypto_library.h); nothing
// else calls these entries.
//
// Both sides are built together from this tree, so the entries take Qt types. No exception
// crosses between them: each entry hands back Botan's reason for a failure.

#include <QByteArray>
#include <QString>

namespace orvane {

/// What Argon2id (version 1.3) runs on.
struct Argon2idInput {
    QByteArray password;
    QByteArray salt;
    QByteArray secret;
    QByteArray associatedData;
    int parallelism = 0;
    /// In KiB.
    int memory = 0;
    int iterations = 0;
    int hashLength = 0;
};

/// The cryptography library's file name and its entries.
inline constexpr char kCryptoLibraryName[] = "liborvane_crypto.so";
inline constexpr char kCryptoRandomEntry[] = "orvane_crypto_random";
inline constexpr char kCryptoArgon2idEntry[] = "orvane_crypto_argon2id";
inline constexpr char kCryptoHkdfEntry[] = "orvane_crypto_hkdf_sha256";
inline constexpr char kCryptoAesGcmEntry[] = "orvane_crypto_aes256_gcm";
inline constexpr char kCryptoEd25519VerifyEntry[] = "orvane_crypto_ed25519_verify";
inline constexpr char kCryptoSha256FileEntry[] = "orvane_crypto_sha256_file";

} // namespace orvane

extern "C" {
/// Fills `size` bytes at `out` from the system's random source.
typedef bool (*OrvaneCryptoRandom)(char *out, qsizetype size, QString *error);
/// Argon2id of `input` into `out` (`input.hashLength` bytes).
typedef bool (*OrvaneCryptoArgon2id)(const orvane::Argon2idInput &input, QByteArray *out, QString *error);
/// HKDF-SHA-256 of `key` with an empty salt and `info`, `length` bytes.
typedef bool (*OrvaneCryptoHkdf)(const QByteArray &key, const QByteArray &info, qsizetype length, QByteArray *out,
                                 QString *error);
/// AES-256-GCM under `key` and `nonce`: encrypts `in` into ciphertext + tag, or decrypts ciphertext +
/// tag. A tag that does not verify sets `authenticationFailed`.
typedef bool (*OrvaneCryptoAesGcm)(bool encrypt, const QByteArray &key, const QByteArray &nonce,
                                   const QByteArray &associatedData, const QByteArray &in, QByteArray *out,
                                   bool *authenticationFailed, QString *error);
/// Whether `signature` is a valid Ed25519 signature of `message` under the raw `publicKey`; a key or
/// signature that cannot be decoded verifies nothing.
typedef bool (*OrvaneCryptoEd25519Verify)(const QByteArray &message, const QByteArray &signature,
                                          const QByteArray &publicKey);
/// The SHA-256 of the file at `path`, read one chunk at a time. False when it cannot be read, with
/// the reason (fit to show) in `error`.
typedef bool (*OrvaneCryptoSha256File)(const QString &path, QByteArray *digest, QString *error);
}
