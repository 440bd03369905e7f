/*
 * Stores each blob as a file named by a random id, so that a file under its final name has been
 * written completely. A writer fills a ".part" file, and commit flushes it, closes it and renames
 * it to the id; a writer destroyed without a commit deletes its file. Readers own an open
 * descriptor and read at given offsets. The constructor clears leftover ".part" files, so it must
 * run before any writer works in the same folder.
 */
#include "file_blob_store.h"

#include "crypto.h"
#include "file_handle.h"
#include "service_error.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

namespace orvane::server {

namespace {

constexpr std::size_t kIdBytes = 16;

// Must be called before anything else can change errno.
std::string errnoText()
{
    return std::strerror(errno);
}

class FileBlobWriter : public BlobWriter
{
public:
    // Members are initialised in the order of their declaration: m_part needs m_folder and m_id,
    // and m_file needs m_part, so that order must stay. O_EXCL makes an existing name fail instead
    // of overwriting it. When the constructor throws, the destructor does not run, so a file that
    // belongs to another writer is left alone.
    FileBlobWriter(std::filesystem::path folder, std::string id)
        : m_folder(std::move(folder))
        , m_id(std::move(id))
        , m_part(m_folder / (m_id + ".part"))
        , m_file(::open(m_part.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600))
    {
        if (m_file.get() < 0)
            throw StoreError("cannot create a blob file: " + errnoText());
    }

    ~FileBlobWriter() override
    {
        // Also covers a commit that failed half-way. The error is ignored because a destructor
        // must not throw; a file that stays behind is removed at the next start.
        if (!m_committed) {
            std::error_code ignored;
            std::filesystem::remove(m_part, ignored);
        }
    }

    void write(const char *data, std::size_t size) override
    {
        std::size_t done = 0;
        // The system may take fewer bytes than asked, so the rest is offered again. A result of 0
        // counts as a failure, since repeating it could loop for ever.
        while (done < size) {
            const ssize_t n = ::write(m_file.get(), data + done, size - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                throw StoreError("cannot write a blob file: " + errnoText());
            done += static_cast<std::size_t>(n);
        }
        // Added only after the whole block is written; a block that fails part-way is not counted.
        m_size += static_cast<int64_t>(size);
    }

    int64_t size() const override { return m_size; }

    std::string commit() override
    {
        // The data must reach the disk before the rename; otherwise a crash could leave the final
        // name on an incomplete file.
        if (::fdatasync(m_file.get()) != 0)
            throw StoreError("cannot write a blob file: " + errnoText());
        // release() gives up the descriptor first, so the destructor does not close the same
        // number again, even when close reports an error. Hence a writer can be committed only
        // once.
        if (::close(m_file.release()) != 0)
            throw StoreError("cannot write a blob file: " + errnoText());
        std::error_code error;
        std::filesystem::rename(m_part, m_folder / m_id, error);
        if (error)
            throw StoreError("cannot store a blob file: " + error.message());
        m_committed = true;
        return m_id;
    }

private:
    std::filesystem::path m_folder;
    std::string m_id;
    std::filesystem::path m_part;
    FileHandle m_file;
    int64_t m_size = 0;
    bool m_committed = false;
};

class FileBlobReader : public BlobReader
{
public:
    FileBlobReader(int fd, int64_t size)
        : m_file(fd)
        , m_size(size)
    {
    }

    int64_t size() const override { return m_size; }

    // pread takes its own offset and leaves the file position alone, so reads may come in any
    // order. The count may be below size, and is 0 at the end of the file.
    std::size_t read(int64_t offset, char *buffer, std::size_t size) override
    {
        while (true) {
            const ssize_t n = ::pread(m_file.get(), buffer, size, offset);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                throw StoreError("cannot read a blob file: " + errnoText());
            return static_cast<std::size_t>(n);
        }
    }

private:
    FileHandle m_file;
    int64_t m_size;
};

} // namespace

FileBlobStore::FileBlobStore(std::filesystem::path folder)
    : m_folder(std::move(folder))
{
    std::error_code error;
    std::filesystem::create_directories(m_folder, error);
    if (error)
        throw StartupError("cannot create " + m_folder.string() + ": " + error.message());
    // If the folder cannot be opened for listing, the loop has no entries and the store still
    // starts.
    for (const auto &entry : std::filesystem::directory_iterator(m_folder, error)) {
        if (entry.path().extension() == ".part") {
            std::error_code ignored;
            std::filesystem::remove(entry.path(), ignored);
        }
    }
}

bool FileBlobStore::isValidId(const std::string &id)
{
    // Two hexadecimal digits per random byte. The allowed characters exclude '/' and '.', so a
    // valid id stays inside the folder and cannot name a ".part" file.
    if (id.size() != kIdBytes * 2)
        return false;
    for (char c : id) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    }
    return true;
}

std::unique_ptr<BlobWriter> FileBlobStore::create()
{
    return std::make_unique<FileBlobWriter>(m_folder, randomHex(kIdBytes));
}

std::unique_ptr<BlobReader> FileBlobStore::open(const std::string &id)
{
    // Ids come from the index, never from a request; the check keeps a damaged index from naming other files.
    if (!isValidId(id))
        return nullptr;
    FileHandle file(::open((m_folder / id).c_str(), O_RDONLY | O_CLOEXEC));
    if (file.get() < 0) {
        // A missing file is an ordinary answer, nullptr; any other failure, such as denied access,
        // throws.
        if (errno == ENOENT)
            return nullptr;
        throw StoreError("cannot open a blob file: " + errnoText());
    }
    // Seeking to the end yields the size and moves the file position, which does not matter
    // because the reader uses pread.
    const off_t size = ::lseek(file.get(), 0, SEEK_END);
    if (size < 0)
        throw StoreError("cannot read a blob file: " + errnoText());
    return std::make_unique<FileBlobReader>(file.release(), static_cast<int64_t>(size));
}

void FileBlobStore::remove(const std::string &id)
{
    // An invalid id is ignored, and an absent file is no error for std::filesystem::remove, so
    // deleting twice is harmless. A reader that is already open can go on reading, since the
    // system keeps the data until its descriptor closes.
    if (!isValidId(id))
        return;
    std::error_code error;
    std::filesystem::remove(m_folder / id, error);
    if (error)
        throw StoreError("cannot delete a blob file: " + error.message());
}

} // namespace orvane::server
