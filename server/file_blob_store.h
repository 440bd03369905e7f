#pragma once

#include "blob_store.h"

#include <filesystem>

namespace orvane::server {

/// BlobStore as files in one folder; bodies are written under `.part` names and renamed into place.
class FileBlobStore : public BlobStore
{
public:
    /// Uses (and creates) `folder`; removes `.part` files an earlier run left behind.
    explicit FileBlobStore(std::filesystem::path folder);

    std::unique_ptr<BlobWriter> create() override;
    std::unique_ptr<BlobReader> open(const std::string &id) override;
    void remove(const std::string &id) override;

    /// Whether `id` has the form of the ids this store makes (32 lower-case hexadecimal digits).
    static bool isValidId(const std::string &id);

private:
    std::filesystem::path m_folder;
};

} // namespace orvane::server
