/*
 * Writes collections of export files to disk, either as a directory tree or as one ZIP archive.
 * Both writers take their top-level names from exportCollectionDirectories, so a collection gets
 * the same folder name in either format. Failures are thrown as ExportWriteException, and the
 * functions block on file access, so they belong on a worker thread.
 */
#include "features/notes/actions/export_writer.h"

#include "core/export/export_name.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <zip.h>

#include <sys/stat.h>

#include <filesystem>
#include <memory>

namespace orvane {

namespace {

// Runs when an exception leaves writeExportArchive: the handle is freed and the pending changes
// are dropped.
struct ZipDiscarder {
    void operator()(zip_t *archive) const { zip_discard(archive); }
};

QString zipError(zip_t *archive)
{
    return QString::fromUtf8(zip_strerror(archive));
}

// QSaveFile writes to a temporary file and replaces path on commit, so a failed write leaves an
// existing file as it was.
void writeText(const QString &path, const QString &text)
{
    QSaveFile file(path);
    const QByteArray bytes = text.toUtf8();
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw ExportWriteException(QStringLiteral("Could not write %1: %2").arg(path, file.errorString()));
}

} // namespace

// Returns one name per collection in the same order, since the writers look names up by the
// collection's position. A single SiblingNames sees all of them.
QStringList exportCollectionDirectories(const QList<ExportCollection> &collections)
{
    SiblingNames names;
    QStringList directories;
    for (const ExportCollection &collection : collections)
        directories.append(names.take(sanitizeExportName(collection.name, QStringLiteral("Notebook"))));
    return directories;
}

// Copies to a ".part" file beside the target and then renames it. Both are in the same directory,
// so the target changes in one step and never holds half a copy.
void copyIntoPlace(const QString &source, const QString &target)
{
    const QString part = target + QStringLiteral(".part");
    // QFile::copy refuses to overwrite, so a leftover from an earlier run has to go first.
    QFile::remove(part);
    if (!QFile::copy(source, part)) {
        QFile::remove(part);
        throw ExportWriteException(QStringLiteral("Could not write %1").arg(part));
    }
    std::error_code error;
    // Replaces an existing target, which QFile::rename would refuse to do.
    std::filesystem::rename(QFile::encodeName(part).toStdString(), QFile::encodeName(target).toStdString(), error);
    if (error) {
        QFile::remove(part);
        throw ExportWriteException(
            QStringLiteral("Could not save %1: %2").arg(target, QString::fromStdString(error.message())));
    }
}

// Existing files with the same path are replaced. An exception stops at the first failure and
// leaves what was already written.
int writeExportDirectory(const QString &root, const QList<ExportCollection> &collections)
{
    const QStringList directories = exportCollectionDirectories(collections);
    int notes = 0;
    for (qsizetype c = 0; c < collections.size(); ++c) {
        for (const ExportFile &file : collections.at(c).files) {
            const QString target = root + u'/' + directories.at(c) + u'/' + file.path;
            const QString parent = QFileInfo(target).path();
            // mkpath also succeeds when the folder already exists.
            if (!QDir().mkpath(parent))
                throw ExportWriteException(QStringLiteral("Could not create the folder %1").arg(parent));
            if (file.text) {
                writeText(target, *file.text);
                ++notes;
            } else if (file.sourcePath) {
                copyIntoPlace(*file.sourcePath, target);
            }
        }
    }
    return notes;
}

int writeExportArchive(const QString &zipPath, const QList<ExportCollection> &collections)
{
    int errorCode = 0;
    std::unique_ptr<zip_t, ZipDiscarder> archive(
        zip_open(QFile::encodeName(zipPath).constData(), ZIP_CREATE | ZIP_TRUNCATE, &errorCode));
    // There is no archive to ask for a message, so the reason is built from the error code.
    if (!archive) {
        zip_error_t error;
        zip_error_init_with_code(&error, errorCode);
        const QString reason = QString::fromUtf8(zip_error_strerror(&error));
        zip_error_fini(&error);
        throw ExportWriteException(QStringLiteral("Could not create %1: %2").arg(zipPath, reason));
    }

    const QStringList directories = exportCollectionDirectories(collections);
    // libzip reads the buffers when the archive is closed; they live until then.
    std::vector<QByteArray> texts;
    int entries = 0;
    for (qsizetype c = 0; c < collections.size(); ++c) {
        for (const ExportFile &file : collections.at(c).files) {
            const QByteArray name = (directories.at(c) + u'/' + file.path).toUtf8();
            zip_source_t *source = nullptr;
            zip_uint32_t attributes = 0;
            time_t mtime = 0;
            if (file.text) {
                // Growing the vector moves the QByteArrays but not their heap data, so pointers
                // given to libzip earlier stay valid.
                texts.push_back(file.text->toUtf8());
                source = zip_source_buffer(archive.get(), texts.back().constData(), zip_uint64_t(texts.back().size()), 0);
                // The Unix mode belongs in the upper 16 bits: octal 0100644 is 0x81A4, which
                // becomes 0x81A40000.
                attributes = zip_uint32_t(S_IFREG | 0644) << 16;
            } else if (file.sourcePath) {
                const QByteArray path = QFile::encodeName(*file.sourcePath);
                struct stat info {};
                // An image that cannot be read fails the whole archive.
                if (::stat(path.constData(), &info) != 0)
                    throw ExportWriteException(QStringLiteral("Could not read %1").arg(*file.sourcePath));
                source = zip_source_file(archive.get(), path.constData(), 0, -1);
                attributes = zip_uint32_t(info.st_mode) << 16;
                mtime = info.st_mtime;
            } else {
                // An entry with neither text nor a source is left out and not counted.
                continue;
            }
            if (!source)
                throw ExportWriteException(QStringLiteral("Could not add %1: %2").arg(QString::fromUtf8(name), zipError(archive.get())));
            const zip_int64_t index =
                zip_file_add(archive.get(), name.constData(), source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
            if (index < 0) {
                // A successful zip_file_add takes the source over; after a failure it is still
                // ours to free.
                zip_source_free(source);
                throw ExportWriteException(QStringLiteral("Could not add %1: %2").arg(QString::fromUtf8(name), zipError(archive.get())));
            }
            // A zero mtime means none was set, as for notes, and the timestamp call is skipped.
            if (zip_file_set_external_attributes(archive.get(), zip_uint64_t(index), 0, ZIP_OPSYS_UNIX, attributes) != 0
                || (mtime != 0 && zip_file_set_mtime(archive.get(), zip_uint64_t(index), mtime, 0) != 0))
                throw ExportWriteException(QStringLiteral("Could not add %1: %2").arg(QString::fromUtf8(name), zipError(archive.get())));
            ++entries;
        }
    }
    // An archive without entries is never written: libzip creates no file for it.
    if (zip_close(archive.get()) != 0)
        throw ExportWriteException(QStringLiteral("Could not write %1: %2").arg(zipPath, zipError(archive.get())));
    // A successful zip_close has already freed the handle, so the deleter must not run on it.
    archive.release();
    // Counts images as well as notes, unlike writeExportDirectory.
    return entries;
}

} // namespace orvane
