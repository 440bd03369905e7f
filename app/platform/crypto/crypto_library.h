#pragma once

// The cryptography library's entries (see crypto_plugin_api.h), opened on first use and kept for
// the rest of the process.
//
//   cryptoLibrary().random(bytes.data(), bytes.size(), &error);   // may throw CryptoLibraryException

#include "platform/crypto/crypto_plugin_api.h"
#include "platform/errors/message_exception.h"

namespace orvane {

/// The cryptography library could not be opened; the message says why.
class CryptoLibraryException : public MessageException
{
public:
    using MessageException::MessageException;
};

struct CryptoEntries {
    OrvaneCryptoRandom random = nullptr;
    OrvaneCryptoArgon2id argon2id = nullptr;
    OrvaneCryptoHkdf hkdf = nullptr;
    OrvaneCryptoAesGcm aesGcm = nullptr;
    OrvaneCryptoEd25519Verify ed25519Verify = nullptr;
    OrvaneCryptoSha256File sha256File = nullptr;
};

/// The entries; the first call opens the library. Throws CryptoLibraryException when it cannot be
/// opened (a later call tries again). Safe to call from any thread.
const CryptoEntries &cryptoLibrary();

/// `size` random bytes at `out`. Throws CryptoLibraryException.
void randomBytes(char *out, qsizetype size);

} // namespace orvane
