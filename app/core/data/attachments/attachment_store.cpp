#include "core/data/attachments/attachment_store.h"

#include "core/app/app_folders.h"
#include "platform/time/clock.h"

#include <QCoroFuture>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QThreadPool>
#include <QUuid>
#include <QtConcurrent/QtConcurrentRun>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

namespace orvane {

namespace {

constexpr qint64 kSweepAgeMillis = 24LL * 60 * 60 * 1000;
const QString kPart = QStringLiteral(".part");

// File work hands back plain values and an error text; the UI thread turns the text into an
// exception, since exceptions do not cross QtConcurrent as their own type.
template<typename T>
struct IoResult {
    T value{};
    QString error;
};

template<typename T>
T unwrap(IoResult<T> result)
{
    if (!result.error.isEmpty())
        throw AttachmentIoException(result.error);
    return std::move(result.value);
}

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Makes the renamed entry itself durable: a rename lives in the folder, which has its own data.
// Some filesystems refuse to sync a folder; the file's own data is synced either way.
void syncFolderOf(const QString &path)
{
    const int fd = ::open(QFile::encodeName(QFileInfo(path).absolutePath()).constData(),
                          O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

// Renames `part` onto `target` in one step, replacing a file there: at every moment the target
// name holds either the old file or the complete new one, also across a crash. QFile::rename
// would refuse an existing target, and removing the old file first opens a window in which a
// crash loses both. A failed rename leaves the old file as it was and deletes the part.
QString moveIntoPlace(const QString &part, const QString &target)
{
    if (::rename(QFile::encodeName(part).constData(), QFile::encodeName(target).constData()) != 0) {
        const QString error = QStringLiteral("Cannot move %1 into place: %2").arg(part, systemError(errno));
        QFile::remove(part);
        return error;
    }
    syncFolderOf(target);
    return {};
}

// Writes `bytes` to target + ".part", flushes and syncs it, and renames it onto target.
QString writeAtomically(const QString &target, const QByteArray &bytes)
{
    const QString part = target + kPart;
    QFile file(part);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return QStringLiteral("Cannot write %1: %2").arg(part, file.errorString());
    QString error;
    if (file.write(bytes) != bytes.size() || !file.flush())
        error = QStringLiteral("Cannot write %1: %2").arg(part, file.errorString());
    else if (::fsync(file.handle()) != 0)
        error = QStringLiteral("Cannot write %1: %2").arg(part, systemError(errno));
    file.close();
    if (!error.isEmpty()) {
        QFile::remove(part);
        return error;
    }
    return moveIntoPlace(part, target);
}

// Syncs a file written by someone else (QFile::copy) before it is renamed into place.
bool syncFile(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return synced;
}

IoResult<QString> writeFile(const QString &id, const QString &ext, const QByteArray &bytes)
{
    if (!QDir().mkpath(attachmentsDir()))
        return {{}, QStringLiteral("Cannot create %1").arg(attachmentsDir())};
    const QString target = attachmentFilePath(id, ext);
    return {target, writeAtomically(target, bytes)};
}

IoResult<std::optional<QByteArray>> readFile(const QString &path)
{
    QFile file(path);
    if (!file.exists())
        return {std::nullopt, {}};
    if (!file.open(QIODevice::ReadOnly))
        return {std::nullopt, QStringLiteral("Cannot read %1: %2").arg(path, file.errorString())};
    return {file.readAll(), {}};
}

IoResult<std::optional<StagedAttachment>> copyFile(const QString &id, const QString &ext)
{
    const QString source = attachmentFilePath(id, ext);
    const QFileInfo info(source);
    if (!info.exists())
        return {std::nullopt, {}};
    const QString newId = AttachmentStore::mintId();
    const QString target = attachmentFilePath(newId, ext);
    const QString part = target + kPart;
    QFile::remove(part);
    if (!QFile::copy(source, part))
        return {std::nullopt, QStringLiteral("Cannot copy %1").arg(source)};
    if (!syncFile(part)) {
        const QString error = QStringLiteral("Cannot write %1: %2").arg(part, systemError(errno));
        QFile::remove(part);
        return {std::nullopt, error};
    }
    if (const QString error = moveIntoPlace(part, target); !error.isEmpty())
        return {std::nullopt, error};
    return {StagedAttachment{info.size(), ext, newId}, {}};
}

int sweepFiles(const QSet<QString> &indexed, const QSet<QString> &referenced, qint64 cutoffMillis)
{
    int deleted = 0;
    try {
        // A link in the folder's place is not followed: the sweep would empty its target.
        const QFileInfo folder(attachmentsDir());
        if (folder.isSymLink() || !folder.isDir())
            return 0;
        const QDir dir(folder.filePath());
        // NoSymLinks: links are neither followed nor counted as plain files.
        const auto entries = dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::NoSymLinks | QDir::NoDotAndDotDot);
        for (const auto &entry : entries) {
            const QString name = entry.fileName();
            const bool partial = name.endsWith(kPart);
            const QString stem = name.section(QLatin1Char('.'), 0, 0);
            if (!partial && referenced.contains(stem))
                continue;
            const bool deleteNow = !partial && indexed.contains(stem);
            if (!deleteNow && entry.lastModified().toMSecsSinceEpoch() > cutoffMillis)
                continue;
            if (QFile::remove(entry.absoluteFilePath()))
                ++deleted;
        }
    } catch (...) {
    }
    return deleted;
}

// One thread: discard steps run one at a time, in call order.
QThreadPool &discardQueue()
{
    static QThreadPool *pool = [] {
        auto *p = new QThreadPool;
        p->setMaxThreadCount(1);
        return p;
    }();
    return *pool;
}

} // namespace

bool AttachmentStore::isValidName(const QString &id, const QString &ext)
{
    if (ext != QLatin1String("jpg") && ext != QLatin1String("png"))
        return false;
    if (id.size() != 32)
        return false;
    for (const QChar c : id) {
        if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f')))
            return false;
    }
    return true;
}

namespace {
// Ids and extensions come from note text and from other devices: refuse anything that could
// name a file outside the attachments folder.
void requireValid(const QString &id, const QString &ext)
{
    if (!AttachmentStore::isValidName(id, ext))
        throw InvalidAttachmentException(id, ext);
}
} // namespace

QString AttachmentStore::mintId()
{
    return QUuid::createUuid().toString(QUuid::Id128);
}

QCoro::Task<QString> AttachmentStore::write(QString id, QString ext, QByteArray bytes)
{
    requireValid(id, ext);
    auto job = QtConcurrent::run(writeFile, id, ext, bytes);
    co_return unwrap(co_await job);
}

QCoro::Task<std::optional<QByteArray>> AttachmentStore::read(QString id, QString ext)
{
    requireValid(id, ext);
    auto job = QtConcurrent::run(readFile, attachmentFilePath(id, ext));
    co_return unwrap(co_await job);
}

QCoro::Task<bool> AttachmentStore::exists(QString id, QString ext)
{
    requireValid(id, ext);
    auto job = QtConcurrent::run([path = attachmentFilePath(id, ext)] { return QFileInfo::exists(path); });
    co_return co_await job;
}

QCoro::Task<std::optional<qint64>> AttachmentStore::length(QString id, QString ext)
{
    requireValid(id, ext);
    auto job = QtConcurrent::run([path = attachmentFilePath(id, ext)]() -> std::optional<qint64> {
        const QFileInfo info(path);
        if (!info.exists())
            return std::nullopt;
        return info.size();
    });
    co_return co_await job;
}

QCoro::Task<std::optional<StagedAttachment>> AttachmentStore::copy(QString id, QString ext)
{
    requireValid(id, ext);
    auto job = QtConcurrent::run(copyFile, id, ext);
    co_return unwrap(co_await job);
}

QCoro::Task<void> AttachmentStore::remove(QString id, QString ext)
{
    if (!isValidName(id, ext))
        co_return;
    try {
        auto job = QtConcurrent::run([path = attachmentFilePath(id, ext)] { QFile::remove(path); });
        co_await job;
    } catch (...) {
    }
}

QCoro::Task<void> AttachmentStore::discard(QList<StagedAttachment> staged)
{
    // The paths are fixed now: a test may move the folders before the queue reaches this step.
    QStringList paths;
    for (const auto &s : staged)
        if (isValidName(s.id, s.ext))
            paths.append(attachmentFilePath(s.id, s.ext));
    auto step = QtConcurrent::run(&discardQueue(), [paths] {
        for (const auto &path : paths)
            QFile::remove(path);
    });
    co_await step;
}

QCoro::Task<void> AttachmentStore::wipe()
{
    try {
        // std::filesystem::remove_all removes a link in the folder's place, never its target;
        // QDir::removeRecursively would empty the target first.
        auto job = QtConcurrent::run([dir = attachmentsDir()] {
            std::error_code ignored;
            std::filesystem::remove_all(std::filesystem::path(QFile::encodeName(dir).toStdString()), ignored);
        });
        co_await job;
    } catch (...) {
    }
}

QCoro::Task<int> AttachmentStore::sweep(QSet<QString> indexedIds, QSet<QString> referencedIds)
{
    const qint64 cutoff = Clock::current().nowMillis() - kSweepAgeMillis;
    auto job = QtConcurrent::run(sweepFiles, indexedIds, referencedIds, cutoff);
    co_return co_await job;
}

} // namespace orvane
