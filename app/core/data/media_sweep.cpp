#include "core/data/media_sweep.h"

#include "core/app/app_folders.h"
#include "core/data/attachments/attachment_store.h"

#include <QFile>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoroFuture>

#include <chrono>
#include <filesystem>
#include <optional>
#include <system_error>
#include <vector>

namespace orvane {

namespace {

namespace fs = std::filesystem;

fs::path toFsPath(const QString &path)
{
    return fs::path(QFile::encodeName(path).toStdString());
}

QString fromFsPath(const fs::path &path)
{
    return QFile::decodeName(QByteArray::fromStdString(path.native()));
}

QString errorText(const QString &what, const QString &path, const std::error_code &error)
{
    return what + QStringLiteral(" ") + path + QStringLiteral(": ") + QString::fromStdString(error.message());
}

// Whether a folder of the sweep exists as a real folder. A link in its place is not followed and
// counts as no folder: a sweep empties what it finds, and a link could lead it into folders the
// app does not own.
bool folderExists(const fs::path &dir, std::error_code &error)
{
    const fs::file_status status = fs::symlink_status(dir, error);
    if (error == std::errc::no_such_file_or_directory || error == std::errc::not_a_directory) {
        error.clear();
        return false;
    }
    return !error && fs::is_directory(status);
}

qint64 modifiedMillis(const fs::path &file, std::error_code &error)
{
    const fs::file_time_type written = fs::last_write_time(file, error);
    if (error)
        return 0;
    const auto system = std::chrono::file_clock::to_sys(written);
    return std::chrono::duration_cast<std::chrono::milliseconds>(system.time_since_epoch()).count();
}

// What a sweep on the worker hands back: exceptions are raised on the UI thread, where their type
// survives (a worker's exception would arrive wrapped).
struct SweepOutcome {
    int deleted = 0;
    std::optional<QString> error;
};

SweepOutcome sweepDirNow(const QString &dir, qint64 cutoffMillis, const SweepKeepTest &keep)
{
    const fs::path root = toFsPath(dir);
    std::error_code error;
    if (!folderExists(root, error)) {
        if (error)
            return {0, errorText(QStringLiteral("Cannot read the folder"), dir, error)};
        return {};
    }

    // The whole listing first, so that deleting never disturbs the iteration.
    std::vector<fs::directory_entry> entries;
    for (fs::directory_iterator it(root, error), end; !error && it != end; it.increment(error))
        entries.push_back(*it);
    if (error)
        return {0, errorText(QStringLiteral("Cannot list the folder"), dir, error)};

    int deleted = 0;
    for (const fs::directory_entry &entry : entries) {
        std::error_code fileError;
        if (entry.symlink_status(fileError).type() != fs::file_type::regular || fileError)
            continue;
        if (keep && keep(fromFsPath(entry.path().filename())))
            continue;
        const qint64 modified = modifiedMillis(entry.path(), fileError);
        if (fileError || modified > cutoffMillis)
            continue;
        if (fs::remove(entry.path(), fileError) && !fileError)
            ++deleted;
    }
    return {deleted, std::nullopt};
}

int sweepPrintJobsNow(const QString &dir)
{
    int deleted = 0;
    try {
        const fs::path root = toFsPath(dir);
        std::error_code error;
        if (!folderExists(root, error))
            return 0;
        for (fs::directory_iterator it(root, error), end; !error && it != end; it.increment(error)) {
            // remove_all deletes a link itself, never what it points to.
            std::error_code entryError;
            fs::remove_all(it->path(), entryError);
            if (!entryError)
                ++deleted;
        }
    } catch (...) {
        // A folder that cannot be read ends the sweep with what it deleted so far.
    }
    return deleted;
}

void removeTreeNow(const QString &dir)
{
    std::error_code ignored;
    fs::remove_all(toFsPath(dir), ignored);
}

} // namespace

QString _stem(const QString &name)
{
    const qsizetype dot = name.indexOf(QLatin1Char('.'));
    return dot < 0 ? name : name.left(dot);
}

QCoro::Task<int> _sweepDir(QString dir, qint64 cutoffMillis, SweepKeepTest keep)
{
    auto sweeping = QtConcurrent::run(sweepDirNow, dir, cutoffMillis, keep);
    const SweepOutcome outcome = co_await sweeping;
    if (outcome.error)
        throw MediaSweepException(*outcome.error);
    co_return outcome.deleted;
}

QCoro::Task<int> sweepPrintJobs()
{
    QString dir;
    try {
        dir = printJobsDir();
    } catch (const AppFolderException &) {
        co_return 0;
    }
    auto sweeping = QtConcurrent::run(sweepPrintJobsNow, dir);
    co_return co_await sweeping;
}

QCoro::Task<void> wipeMediaFiles()
{
    auto wipingAttachments = AttachmentStore::wipe();
    co_await wipingAttachments;
    // Each folder on its own: one that cannot be named or removed does not keep the next.
    for (const auto folder : {&audioDir, &audioCacheDir}) {
        try {
            auto removing = QtConcurrent::run(removeTreeNow, folder());
            co_await removing;
        } catch (...) {
        }
    }
    auto sweepingJobs = sweepPrintJobs();
    co_await sweepingJobs;
}

} // namespace orvane
