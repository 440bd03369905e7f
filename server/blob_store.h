#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace orvane::server {

/// A body being written; dropped without commit() it leaves nothing behind.
class BlobWriter
{
public:
    virtual ~BlobWriter() = default;
    /// Appends bytes.
    virtual void write(const char *data, std::size_t size) = 0;
    /// Bytes written so far.
    virtual int64_t size() const = 0;
    /// Makes the body readable under its id and answers the id.
    virtual std::string commit() = 0;
};

/// A stored body opened for reading.
class BlobReader
{
public:
    virtual ~BlobReader() = default;
    /// Length in bytes.
    virtual int64_t size() const = 0;
    /// Reads up to `size` bytes at `offset`; answers how many were read.
    virtual std::size_t read(int64_t offset, char *buffer, std::size_t size) = 0;
};

/// Opaque bodies (encrypted recordings and images) under server-made random ids. Narrow enough
/// that S3-compatible object storage can replace the folder of files.
class BlobStore
{
public:
    virtual ~BlobStore() = default;
    /// Starts a new body.
    virtual std::unique_ptr<BlobWriter> create() = 0;
    /// Opens a stored body; nothing when it does not exist.
    virtual std::unique_ptr<BlobReader> open(const std::string &id) = 0;
    /// Deletes a stored body; a missing one is not an error.
    virtual void remove(const std::string &id) = 0;
};

} // namespace orvane::server
