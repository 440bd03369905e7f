#pragma once

// The two commands of orvane-model-store.
//
//   keygen --out FILE        a new Ed25519 signing key, written to FILE (PKCS #8 PEM, mode 0600,
//                            never over an existing file); prints the public key as Base64 of its
//                            raw 32 bytes, the value of the app's ORVANE_MODEL_STORE_PUBLIC_KEY.
//   publish DIR --key FILE   writes DIR/models/manifest.json, {"artifacts": {name: sha256 hex}}
//                            over every regular file in DIR/models except the manifest and its
//                            signature, and DIR/models/manifest.json.sig, the Base64 Ed25519
//                            signature of the manifest's exact bytes.

#include <filesystem>
#include <stdexcept>
#include <string>

namespace orvane::modelstore {

/// A command failed; the message says why.
class ToolError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

/// Makes a key pair, writes the private key to `keyFile` and returns the public key (Base64).
std::string keygen(const std::filesystem::path &keyFile);

/// Publishes `folder` (see above) with the private key in `keyFile`; returns how many model files
/// the manifest lists.
int publish(const std::filesystem::path &folder, const std::filesystem::path &keyFile);

} // namespace orvane::modelstore
