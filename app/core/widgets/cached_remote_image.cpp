/*
 * Loads a web image's bytes, from a cache file when there is one and otherwise by a single
 * download that is then stored. fetchBytes runs the whole path: address check, lookUp on a worker
 * thread, download, store on a worker thread, and store ends with a sweep of the folder. The
 * worker functions get copies of the paths and bytes and touch nothing of the object. What a load
 * shares with cancel is the flag and the pointer to the running reply. No record is kept beside
 * the files, so a file's name and its modification time carry all the state.
 */
#include "core/widgets/cached_remote_image.h"

#include "core/app/app_folders.h"
#include "core/pipeline/delete_later.h"

#include <QCoroFuture>
#include <QCoroNetworkReply>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QUrl>
#include <QtConcurrent>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <system_error>
#include <vector>

#include <unistd.h>

namespace orvane {

namespace {

// A leftover part file is never read as a hit, but sweep counts and deletes it like any other file
// in the folder.
const QString kPartSuffix = QStringLiteral(".part");

// The status code appears only when no reason is given. Both values go into one arg call on
// purpose: chained calls would take a "%1" inside the address for a place marker.
QString describe(int statusCode, const QString &url, const QString &reason)
{
    if (reason.isEmpty())
        return QStringLiteral("HTTP request failed, statusCode: %1, %2").arg(QString::number(statusCode), url);
    return QStringLiteral("%1, %2").arg(reason, url);
}

// folderReady false makes fetchBytes throw, while folderReady true without bytes is an ordinary
// miss that leads to a download.
struct CacheLookup {
    bool folderReady = false;
    std::optional<QByteArray> bytes;
};

// Creates the folder when missing and reads the cache file when it holds anything.
CacheLookup lookUp(const QString &folder, const QString &path)
{
    CacheLookup lookup;
    lookup.folderReady = QDir().mkpath(folder);
    if (!lookup.folderReady)
        return lookup;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return lookup;
    QByteArray bytes = file.readAll();
    // A read error or an empty file counts as a miss, so the next download replaces the file.
    if (file.error() == QFileDevice::NoError && !bytes.isEmpty())
        lookup.bytes = std::move(bytes);
    return lookup;
}

// Writes the body beside its cache file and renames it into place, so that a file under the
// cache name is always complete (a cut-off file would otherwise count as a hit for good), then
// trims the folder. Failures leave the cache as it was.
void store(const QString &folder, const QString &path, const QByteArray &body)
{
    // The part file lies in the same folder as its target, which keeps the rename within one file
    // system.
    const QString part = path + kPartSuffix;
    {
        QFile file(part);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return;
        // The order matters: flush hands Qt's buffer to the system, and only then can fsync put
        // the bytes on disk. The rename below must not come before that, or a crash could leave a
        // cut-off file under the cache name.
        const bool written = file.write(body) == body.size() && file.flush() && ::fsync(file.handle()) == 0;
        file.close();
        if (!written) {
            QFile::remove(part);
            return;
        }
    }
    std::error_code error;
    // This rename replaces an existing target, such as an empty cache file, where QFile::rename
    // would refuse.
    std::filesystem::rename(std::filesystem::path(QFile::encodeName(part).toStdString()),
                            std::filesystem::path(QFile::encodeName(path).toStdString()), error);
    if (error) {
        QFile::remove(part);
        return;
    }
    // Runs after the rename, so the new file counts towards the total.
    CachedRemoteImage::sweep(folder);
}

} // namespace

// The members are initialised in the order of their declaration: describe reads the url after it
// was moved into m_url, and m_what keeps the UTF-8 bytes that what() points to.
NetworkImageLoadException::NetworkImageLoadException(int statusCode, QString url, QString reason)
    : m_statusCode(statusCode)
    , m_url(std::move(url))
    , m_message(describe(m_statusCode, m_url, reason))
    , m_what(m_message.toUtf8())
{
}

CachedRemoteImage::CachedRemoteImage(QString url)
    : m_url(std::move(url))
{
}

CachedRemoteImage::~CachedRemoteImage()
{
    cancel();
}

// The flag is set before the abort, because ending the reply can resume download, which reads the
// flag to tell a cancelled load from a transport failure. With no reply running, the flag alone
// stops the next download.
void CachedRemoteImage::cancel()
{
    m_cancelled = true;
    if (m_reply)
        m_reply->abort();
}

// Creates the folder on the calling thread; fetchBytes leaves that to lookUp on its worker
// instead.
QString CachedRemoteImage::cacheDirectory()
{
    const QString folder = imageCacheDir();
    if (!QDir().mkpath(folder))
        throw AppFolderException(QStringLiteral("Couldn’t create the image cache folder “%1”.").arg(folder));
    return folder;
}

// Each UTF-16 unit is mixed in whole, so only ASCII text gives the same hash as the usual bytewise
// FNV-1a. The arithmetic is unsigned because it is meant to wrap. Any change here renames the
// cache files and turns the stored images into misses.
qint64 CachedRemoteImage::fnv1a64(const QString &text)
{
    quint64 hash = 0xcbf29ce484222325ULL;
    for (const QChar unit : text) {
        hash ^= unit.unicode();
        hash *= 0x100000001b3ULL;
    }
    return qint64(hash);
}

QString CachedRemoteImage::fileNameFor(const QString &url)
{
    const qint64 hash = fnv1a64(url);
    // The magnitude of a negative number in unsigned arithmetic, which also covers the smallest.
    const QString digits = hash < 0 ? QStringLiteral("-") + QString::number(0 - quint64(hash), 16)
                                    : QString::number(quint64(hash), 16);
    // The zeros go in front of the sign: a hash of -26 gives "-1a" and then "0000000000000-1a". A
    // negative hash with 16 digits comes to 17 characters and is not cut.
    return digits.rightJustified(16, u'0') + extensionOf(url);
}

QString CachedRemoteImage::extensionOf(const QString &url)
{
    static const QRegularExpression allowed(QStringLiteral("^\\.[a-z0-9]{2,5}$"));
    const QUrl parsed(url);
    const QString path = parsed.isValid() ? parsed.path(QUrl::FullyEncoded) : QString();
    // A dot before the last slash belongs to a folder: "/a.b/photo" has no extension. The query is
    // not part of the path, so "/x.JPG?w=1" gives ".jpg".
    const qsizetype dot = path.lastIndexOf(u'.');
    if (dot < 0 || dot < path.lastIndexOf(u'/'))
        return {};
    const QString extension = path.mid(dot).toLower();
    return allowed.match(extension).hasMatch() ? extension : QString();
}

void CachedRemoteImage::sweep(const QString &folder, qint64 limit)
{
    struct Entry {
        QString path;
        qint64 size;
        QDateTime modified;
    };
    // Hidden files count too, while subfolders and links are neither counted nor deleted. A folder
    // that cannot be read gives an empty list and a total of 0.
    const QFileInfoList files =
        QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks);
    std::vector<Entry> entries;
    qint64 total = 0;
    for (const QFileInfo &file : files) {
        entries.push_back({file.absoluteFilePath(), file.size(), file.fileTime(QFileDevice::FileModificationTime)});
        total += file.size();
    }
    if (total <= limit)
        return;
    // Equal times go by name, so the order is the same on every run.
    std::sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) {
        return a.modified != b.modified ? a.modified < b.modified : a.path < b.path;
    });
    // With a limit of 100 and files of 60, 50 and 30 bytes from oldest to newest, the total of 140
    // falls to 80 after the first deletion and the rest stay.
    for (const Entry &entry : entries) {
        if (total <= limit)
            return;
        if (QFile::remove(entry.path))
            total -= entry.size;
    }
}

QCoro::Task<QByteArray> CachedRemoteImage::fetchBytes()
{
    const QString url = m_url;
    // Refused before the cache is looked at: note text never gets the app to read anything but
    // a web image.
    const QUrl address(url);
    if ((address.scheme() != u"http" && address.scheme() != u"https") || address.host().isEmpty())
        throw NetworkImageLoadException(0, url, QStringLiteral("Only http and https images are loaded"));
    const QString folder = imageCacheDir();
    const QString path = folder + u'/' + fileNameFor(url);
    // The folder is created and the file read off the calling thread; the failure is thrown here,
    // after the wait, where the caller can catch it.
    auto looking = QtConcurrent::run(lookUp, folder, path);
    CacheLookup lookup = co_await looking;
    if (!lookup.folderReady)
        throw AppFolderException(QStringLiteral("Couldn’t create the image cache folder “%1”.").arg(folder));
    if (lookup.bytes)
        co_return std::move(*lookup.bytes);

    auto downloading = download(url);
    QByteArray body = co_await downloading;
    // The caller gets the bytes only once storing has ended, so a successful write is already on
    // disk by then.
    auto storing = QtConcurrent::run(store, folder, path, body);
    co_await storing;
    co_return body;
}

QCoro::Task<QByteArray> CachedRemoteImage::download(QString url)
{
    // Catches a cancel that came during the cache lookup, when there was no reply to abort.
    if (m_cancelled)
        throw NetworkImageLoadException(0, url, QStringLiteral("Load cancelled"));
    // Strict parsing refuses what the tolerant parse in fetchBytes lets through, such as a stray
    // "%".
    const QUrl address(url, QUrl::StrictMode);
    if (!address.isValid())
        throw NetworkImageLoadException(0, url, QStringLiteral("Malformed address: ") + address.errorString());

    // Locals are destroyed in reverse order, so the reply's handle is released before that of the
    // manager, which is its parent, on a throw as well.
    std::unique_ptr<QNetworkAccessManager, DeleteLater> client(new QNetworkAccessManager);
    std::unique_ptr<QNetworkReply, DeleteLater> reply(client->get(QNetworkRequest(address)));
    QNetworkReply *pending = reply.get();
    // The body is refused as soon as its announced or received size passes the limit.
    auto tooLarge = std::make_shared<bool>(false);
    const auto limit = [pending, tooLarge](qint64 size) {
        // A body of exactly the limit passes. The flag is set before the abort and keeps later
        // signals from aborting again.
        if (size > kMaxBodyBytes && !*tooLarge) {
            *tooLarge = true;
            pending->abort();
        }
    };
    // An answer may come without a length; then only the received size, checked by the next
    // connection, can stop it.
    QObject::connect(pending, &QNetworkReply::metaDataChanged, pending, [pending, limit] {
        const QVariant length = pending->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid())
            limit(length.toLongLong());
    });
    QObject::connect(pending, &QNetworkReply::downloadProgress, pending,
                     [limit](qint64 received, qint64) { limit(received); });
    // Set only while the request runs, so that cancel has something to abort.
    m_reply = pending;
    co_await pending;
    m_reply = nullptr;

    // Both kinds of abort also leave an error on the reply, so the two flags are checked first to
    // report the real cause.
    if (*tooLarge)
        throw NetworkImageLoadException(0, url, QStringLiteral("The image is larger than 64 MiB"));
    if (m_cancelled)
        throw NetworkImageLoadException(0, url, QStringLiteral("Load cancelled"));
    // Without a status no HTTP answer came, and the error carries code 0. A 200 with an error,
    // further down, is a body that broke off.
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid())
        throw NetworkImageLoadException(0, url, reply->errorString());
    if (status.toInt() != 200)
        throw NetworkImageLoadException(status.toInt(), url);
    if (reply->error() != QNetworkReply::NoError)
        throw NetworkImageLoadException(200, url, reply->errorString());
    QByteArray body = reply->readAll();
    // An empty body is never stored, in line with lookUp, which takes an empty file for a miss.
    if (body.isEmpty())
        throw NetworkImageLoadException(200, url);
    co_return body;
}

} // namespace orvane
