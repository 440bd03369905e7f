/*
 * Resolves the cryptography entries from a side library and hands out one shared table of them.
 * `randomBytes` goes through the same table, so it can be the call that opens the library, and a
 * failure to load or to get bytes surfaces as `CryptoLibraryException`.
 */
#include "platform/crypto/crypto_library.h"

#include "platform/libraries/side_library.h"

#include <mutex>

namespace orvane {

const CryptoEntries &cryptoLibrary()
{
    static std::mutex mutex;
    static CryptoEntries entries;
    // Held while the library opens, so threads that arrive during the first call wait for its
    // outcome.
    const std::lock_guard lock(mutex);
    // One entry stands for the whole table, because the table is assigned only after every entry
    // has been found.
    if (entries.random)
        return entries;
    QString error;
    QLibrary *library = openSideLibrary(kCryptoLibraryName, &error);
    CryptoEntries resolved;
    if (library) {
        resolved.random = reinterpret_cast<OrvaneCryptoRandom>(library->resolve(kCryptoRandomEntry));
        resolved.argon2id = reinterpret_cast<OrvaneCryptoArgon2id>(library->resolve(kCryptoArgon2idEntry));
        resolved.hkdf = reinterpret_cast<OrvaneCryptoHkdf>(library->resolve(kCryptoHkdfEntry));
        resolved.aesGcm = reinterpret_cast<OrvaneCryptoAesGcm>(library->resolve(kCryptoAesGcmEntry));
        resolved.ed25519Verify =
            reinterpret_cast<OrvaneCryptoEd25519Verify>(library->resolve(kCryptoEd25519VerifyEntry));
        resolved.sha256File = reinterpret_cast<OrvaneCryptoSha256File>(library->resolve(kCryptoSha256FileEntry));
        error = library->errorString();
    }
    if (!resolved.random || !resolved.argon2id || !resolved.hkdf || !resolved.aesGcm || !resolved.ed25519Verify
        || !resolved.sha256File)
        throw CryptoLibraryException(QStringLiteral("The cryptography support could not be loaded (%1).").arg(error));
    entries = resolved;
    return entries;
}

void randomBytes(char *out, qsizetype size)
{
    QString error;
    if (!cryptoLibrary().random(out, size, &error))
        throw CryptoLibraryException(QStringLiteral("No random bytes could be had (%1).").arg(error));
}

} // namespace orvane
