/*
 * Creates the Ed25519 key of a model store and publishes a folder of models under a signed
 * manifest. Publishing loads the private key, hashes each model file with SHA-256, lists the
 * digests by name in a JSON text and signs exactly those bytes. The signature and then the
 * manifest are put in place beside the models, each through a temporary file and a rename.
 * Failures the code checks for are thrown as ToolError, and a half-made output file is removed
 * first.
 */
#include "model_store_tool.h"

#include <botan/auto_rng.h>
#include <botan/base64.h>
#include <botan/data_src.h>
#include <botan/ed25519.h>
#include <botan/hash.h>
#include <botan/hex.h>
#include <botan/pkcs8.h>
#include <botan/pubkey.h>

#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <memory>
#include <vector>

namespace orvane::modelstore {

namespace fs = std::filesystem;

namespace {

const char *const kManifest = "manifest.json";
const char *const kSignature = "manifest.json.sig";

// Writes `bytes` to `path` through "<path>.part" and a rename, so a reader never sees half a file.
void writeWhole(const fs::path &path, const std::string &bytes, mode_t mode)
{
    const fs::path part = path.string() + ".part";
    const int fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    if (fd < 0)
        throw ToolError("cannot write " + part.string());
    std::size_t written = 0;
    while (written < bytes.size()) {
        // One call may take fewer bytes than asked: if 4 of 10 are taken, the next call starts at
        // offset 4 with 6 left.
        const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n <= 0) {
            ::close(fd);
            fs::remove(part);
            throw ToolError("cannot write " + part.string());
        }
        written += std::size_t(n);
    }
    // The bytes are forced to disk before the rename, so that the final name does not come to
    // stand for data a crash could still lose.
    if (::fsync(fd) != 0 || ::close(fd) != 0) {
        fs::remove(part);
        throw ToolError("cannot write " + part.string());
    }
    std::error_code error;
    // The part file lies in the same folder, so the rename stays within one file system and
    // replaces an older file in one step.
    fs::rename(part, path, error);
    if (error) {
        fs::remove(part);
        throw ToolError("cannot rename " + part.string() + ": " + error.message());
    }
}

std::string sha256Hex(const fs::path &file)
{
    std::ifstream in(file, std::ios::binary);
    if (!in)
        throw ToolError("cannot read " + file.string());
    const auto hash = Botan::HashFunction::create_or_throw("SHA-256");
    std::vector<char> buffer(1 << 20);
    while (in) {
        in.read(buffer.data(), std::streamsize(buffer.size()));
        // The last read is usually short, and gcount() tells how much of the buffer is new: a file
        // of 2.5 MiB is hashed as 1, 1 and 0.5 MiB.
        hash->update(reinterpret_cast<const uint8_t *>(buffer.data()), std::size_t(in.gcount()));
    }
    // Reaching the end also stops the loop, but sets only the eof and fail bits; bad means a real
    // read error.
    if (in.bad())
        throw ToolError("cannot read " + file.string());
    return Botan::hex_encode(hash->final(), false);
}

std::unique_ptr<Botan::Ed25519_PrivateKey> loadKey(const fs::path &keyFile)
{
    std::unique_ptr<Botan::Private_Key> key;
    try {
        Botan::DataSource_Stream source(keyFile.string());
        key = Botan::PKCS8::load_key(source);
    } catch (const std::exception &e) {
        throw ToolError("cannot read the key " + keyFile.string() + ": " + e.what());
    }
    auto *ed25519 = dynamic_cast<Botan::Ed25519_PrivateKey *>(key.get());
    if (!ed25519)
        throw ToolError(keyFile.string() + " is not an Ed25519 key");
    // Ownership moves only after the cast has succeeded; until then the first pointer still frees
    // a key of another type when the error is thrown.
    key.release();
    return std::unique_ptr<Botan::Ed25519_PrivateKey>(ed25519);
}

} // namespace

std::string keygen(const fs::path &keyFile)
{
    Botan::AutoSeeded_RNG rng;
    const Botan::Ed25519_PrivateKey key(rng);
    const std::string pem = Botan::PKCS8::PEM_encode(key);
    // Never over an existing key: losing it would orphan every build that trusts it.
    const int fd = ::open(keyFile.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        throw ToolError("cannot create " + keyFile.string() + " (it must not exist yet)");
    ::fchmod(fd, 0600);
    // A short write counts as a failure here, since part of a PEM text is no key.
    const bool written = ::write(fd, pem.data(), pem.size()) == ssize_t(pem.size());
    if (::fsync(fd) != 0 || ::close(fd) != 0 || !written) {
        // Removed so that the next attempt is not turned away by O_EXCL.
        fs::remove(keyFile);
        throw ToolError("cannot write " + keyFile.string());
    }
    const std::vector<uint8_t> &publicKey = key.get_public_key();
    return Botan::base64_encode(publicKey.data(), publicKey.size());
}

int publish(const fs::path &folder, const fs::path &keyFile)
{
    const fs::path models = folder / "models";
    if (!fs::is_directory(models))
        throw ToolError(models.string() + " is not a folder");
    // Loaded before any hashing, so a wrong key fails at once and leaves the published files
    // untouched.
    const auto key = loadKey(keyFile);

    // Sorted by name, so that publishing the same files twice gives the same manifest.
    std::map<std::string, std::string> digests;
    for (const fs::directory_entry &entry : fs::directory_iterator(models)) {
        const std::string name = entry.path().filename().string();
        // is_regular_file() follows links, so symbolic links need a test of their own. The
        // manifest and its signature are this function's output and cannot list themselves.
        if (!entry.is_regular_file() || entry.is_symlink() || name == kManifest || name == kSignature)
            continue;
        if (name.size() > 5 && name.compare(name.size() - 5, 5, ".part") == 0)
            continue; // a download or a publish still in progress
        digests[name] = sha256Hex(entry.path());
    }
    // Starts as an object so that a folder without models gives {} and not null; such a manifest
    // is still signed and published, and the count is 0.
    nlohmann::ordered_json artifacts = nlohmann::ordered_json::object();
    for (const auto &[name, digest] : digests)
        artifacts[name] = digest;
    // The signature covers this exact text, indentation and final newline included, so it must be
    // written out unchanged.
    const std::string manifest = nlohmann::ordered_json{{"artifacts", artifacts}}.dump(2) + "\n";

    Botan::AutoSeeded_RNG rng;
    // "Pure" signs the message itself rather than a hash of it, so a verifier has to use the same
    // mode.
    Botan::PK_Signer signer(*key, rng, "Pure");
    const std::vector<uint8_t> signature =
        signer.sign_message(reinterpret_cast<const uint8_t *>(manifest.data()), manifest.size(), rng);
    // The signature first: a reader that fetches between the two writes sees a mismatch and
    // refuses, never a new manifest trusted under an old signature.
    writeWhole(models / kSignature, Botan::base64_encode(signature.data(), signature.size()) + "\n", 0644);
    writeWhole(models / kManifest, manifest, 0644);
    return int(digests.size());
}

} // namespace orvane::modelstore
