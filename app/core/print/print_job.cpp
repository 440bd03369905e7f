/*
 * Runs one print job from start to finish: it prepares a private folder, fills it with images and
 * the page, has the platform's print window show it, and removes the folder again. File work goes
 * to pool threads, and the coroutine awaits each step before starting the next, so the shared
 * image map is changed by one step at a time. An image that cannot be had is left out and the job
 * goes on; a failure of the folder, the page or the window ends it with a code.
 */
#include "core/print/print_job.h"

#include "core/app/app_folders.h"
#include "core/data/media_sweep.h"
#include "core/pipeline/delete_later.h"
#include "core/print/note_print_html.h"
#include "core/print/print_code_spans.h"
#include "core/print/print_fonts.h"
#include "core/widgets/cached_remote_image.h"
#include "platform/channels/method_channel.h"
#include "platform/time/clock.h"

#include <QCoroFuture>
#include <QCoroNetworkReply>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>
#include <QVariantMap>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <system_error>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace orvane {

namespace {

// The file written and the path sent to the print window both use this name, so they cannot drift
// apart.
const QString kPage = QStringLiteral("index.html");

// A job that cannot write its folder; reported like any other preparation failure.
class PrintJobFileException : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The print folder and the job folder are this user's alone (0700), like the private temporary
// folder they sit in: the page and the note's images are readable by nobody else meanwhile.
void makePrivateFolder(const QString &path)
{
    // An existing folder is accepted here, so the checks below have to decide whether it can be
    // used.
    if (::mkdir(QFile::encodeName(path).constData(), 0700) != 0 && errno != EEXIST)
        throw PrintJobFileException("cannot create the print folder");
    struct stat status {};
    // lstat looks at the path itself and does not follow a link, so a link to a directory is
    // refused along with files and other users' folders.
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0 || !S_ISDIR(status.st_mode)
        || status.st_uid != ::geteuid())
        throw PrintJobFileException("the print folder is not this user's own folder");
    // An existing folder may be wider than 0700: for 0755 the mask leaves 0055, which is not zero,
    // so it is narrowed.
    if ((status.st_mode & 0077) != 0 && ::chmod(QFile::encodeName(path).constData(), 0700) != 0)
        throw PrintJobFileException("cannot narrow the print folder");
}

void makeJobFolder(const QString &printDir, const QString &jobDir)
{
    // mkdir creates one level only, so the outer folder has to come first.
    makePrivateFolder(printDir);
    makePrivateFolder(jobDir);
}

bool makeParent(const QString &file)
{
    return QDir().mkpath(QFileInfo(file).absolutePath());
}

bool copyInto(const QString &source, const QString &destination)
{
    // The source may name a subfolder, so that is created first. QFile::copy does not overwrite:
    // an existing destination makes it return false.
    return makeParent(destination) && QFile::copy(source, destination);
}

bool writeInto(const QString &destination, const QByteArray &bytes, bool sync)
{
    if (!makeParent(destination))
        return false;
    QFile file(destination);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    // The order matters: flush hands QFile's buffer to the system, and only then can fsync push it
    // to the disk. A short write stops the chain and counts as a failure.
    const bool written = file.write(bytes) == bytes.size() && file.flush() && (!sync || ::fsync(file.handle()) == 0);
    file.close();
    // A partly written file is removed, so it cannot be taken for a complete one.
    if (!written)
        QFile::remove(destination);
    return written;
}

// The page goes in whole or not at all: written beside its name, synced, then renamed.
void writePage(const QString &jobDir, const QByteArray &html)
{
    const QString page = jobDir + u'/' + kPage;
    const QString part = page + QStringLiteral(".part");
    if (!writeInto(part, html, true))
        throw PrintJobFileException("cannot write the printable page");
    // rename replaces an existing page in one step, and both names lie in the same folder, so no
    // copy between file systems is needed.
    if (::rename(QFile::encodeName(part).constData(), QFile::encodeName(page).constData()) != 0) {
        QFile::remove(part);
        throw PrintJobFileException("cannot write the printable page");
    }
}

void removeTree(const QString &dir)
{
    std::error_code ignored;
    // With an error code remove_all reports failures instead of throwing, so cleaning up does not
    // change the outcome of a job.
    std::filesystem::remove_all(std::filesystem::path(QFile::encodeName(dir).toStdString()), ignored);
}

QCoro::Task<void> removeJobFolder(QString dir)
{
    auto removing = QtConcurrent::run(removeTree, dir);
    co_await removing;
}

// Treats each failure as a cache miss, and an empty file too, so the caller goes on to the network
// instead of failing.
std::optional<QByteArray> readCached(const QString &url)
{
    try {
        QFile file(CachedRemoteImage::cacheDirectory() + u'/' + CachedRemoteImage::fileNameFor(url));
        if (!file.open(QIODevice::ReadOnly))
            return std::nullopt;
        QByteArray bytes = file.readAll();
        if (file.error() != QFileDevice::NoError || bytes.isEmpty())
            return std::nullopt;
        return bytes;
    } catch (...) {
        return std::nullopt;
    }
}

bool startsWith(const QByteArray &bytes, qsizetype offset, const QByteArray &signature)
{
    return bytes.size() >= offset + signature.size() && bytes.mid(offset, signature.size()) == signature;
}

// The images the job could gather, by their source in the note text.
struct GatheredImages {
    QHash<QString, QString> images;
};

// The source text serves as the key and as the path inside the job folder, so the page can use it
// unchanged as a relative address. The caller owns the map passed by reference and must keep it
// until this task has finished.
QCoro::Task<void> copyAttachments(QString jobDir, QHash<QString, QString> sources, GatheredImages &gathered)
{
    for (auto it = sources.cbegin(); it != sources.cend(); ++it) {
        const QString ref = it.key();
        auto copying = QtConcurrent::run(copyInto, it.value(), jobDir + u'/' + ref);
        const bool copied = co_await copying;
        if (copied)
            gathered.images.insert(ref, ref);
    }
}

QCoro::Task<void> fetchRemoteImages(QString jobDir, QStringList remote, GatheredImages &gathered)
{
    using namespace std::chrono;
    // One deadline covers the whole list, so slow images use up the time of those after them. With
    // 2,500,000 microseconds left, a fetch gets 2500 ms or kPrintFetchLimit, whichever is less.
    const qint64 deadline = Clock::current().nowMicros() + duration_cast<microseconds>(kPrintFetchBudget).count();
    int count = 0;
    for (const QString &url : remote) {
        const microseconds left(deadline - Clock::current().nowMicros());
        if (left <= microseconds::zero())
            break;
        const milliseconds limit = std::min(duration_cast<milliseconds>(left), kPrintFetchLimit);
        QByteArray bytes;
        try {
            const PrintFetchRemote fetch = printFetchRemote();
            auto fetching = fetch(url, limit);
            bytes = co_await std::move(fetching);
        } catch (...) {
            // A failed fetch costs its time but does not end the job; the image is simply missing
            // from the map.
            continue;
        }
        // Numbers are given after a successful fetch, so failed ones leave no gap: the names run
        // r/1.png, r/2.jpg. The extension comes from the bytes, since an address need not tell the
        // format.
        ++count;
        const QString relative = QStringLiteral("r/%1.%2").arg(QString::number(count), _imageExt(bytes));
        auto writing = QtConcurrent::run(writeInto, jobDir + u'/' + relative, bytes, false);
        const bool written = co_await writing;
        if (written)
            gathered.images.insert(url, relative);
    }
}

} // namespace

// Returns a reference that can be assigned to, so the fetcher can be replaced for the whole
// process.
PrintFetchRemote &printFetchRemote()
{
    static PrintFetchRemote fetcher = &_fetchRemote;
    return fetcher;
}

QCoro::Task<QByteArray> _fetchRemote(QString url, std::chrono::milliseconds limit)
{
    // Strict parsing rejects a malformed address instead of trying to repair it.
    const QUrl address(url, QUrl::StrictMode);
    // Note text never makes the job read a local file or reach anything but a web server.
    if (!address.isValid() || (address.scheme() != u"http" && address.scheme() != u"https")
        || address.host().isEmpty())
        throw NetworkImageLoadException(0, url, QStringLiteral("Only http and https images are printed"));

    auto looking = QtConcurrent::run(readCached, url);
    std::optional<QByteArray> cached = co_await looking;
    if (cached)
        co_return std::move(*cached);

    std::unique_ptr<QNetworkAccessManager, DeleteLater> client(new QNetworkAccessManager);
    QNetworkRequest request(address);
    request.setTransferTimeout(int(limit.count()));
    // Declared after the client, so the reply is released first.
    std::unique_ptr<QNetworkReply, DeleteLater> reply(client->get(request));
    // The reply is also the timer's context object, so a reply that is gone by then is not
    // touched. Aborting finishes it, which wakes the await below.
    QNetworkReply *pending = reply.get();
    // The transfer timeout only counts idle time; a server that trickles must not hold the job.
    QTimer::singleShot(limit, pending, [pending] { pending->abort(); });
    co_await pending;

    const QVariant status = pending->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // No status means that no HTTP answer arrived, so the exception carries 0 and the network
    // error's text.
    if (!status.isValid())
        throw NetworkImageLoadException(0, url, pending->errorString());
    // A transfer can break off after a 200 has come in; without this check half an image would
    // pass as a whole one. Other statuses go on to the check below, so a 404 is reported as 404.
    if (pending->error() != QNetworkReply::NoError && status.toInt() == 200)
        throw NetworkImageLoadException(0, url, pending->errorString());
    QByteArray body = pending->readAll();
    if (status.toInt() != 200 || body.isEmpty())
        throw NetworkImageLoadException(status.toInt(), url, QStringLiteral("HTTP %1").arg(status.toInt()));
    co_return body;
}

QString _imageExt(const QByteArray &bytes)
{
    if (startsWith(bytes, 0, QByteArray::fromHex("ffd8ff")))
        return QStringLiteral("jpg");
    if (startsWith(bytes, 0, QByteArray::fromHex("89504e47")))
        return QStringLiteral("png");
    if (startsWith(bytes, 0, QByteArrayLiteral("GIF")))
        return QStringLiteral("gif");
    // RIFF is a container that sound files use too, so the name at offset 8 must match as well,
    // which takes at least 12 bytes.
    if (startsWith(bytes, 0, QByteArrayLiteral("RIFF")) && startsWith(bytes, 8, QByteArrayLiteral("WEBP")))
        return QStringLiteral("webp");
    return QStringLiteral("img");
}

// Base 36 keeps the name short and limited to digits and lower-case letters: 1000000 becomes
// "lfls".
QString printJobFolderName(qint64 micros)
{
    return QString::number(micros, 36);
}

// Returns nothing when the print call completes, otherwise a short code for the failure. The
// arguments are taken by value because the coroutine outlives the call that starts it; the
// messenger is only a pointer and has to stay valid until the job ends.
QCoro::Task<std::optional<QString>> runPrintJob(PrintableNote note, QHash<QString, QString> sources, bool dark,
                                                QString jobName, QStringList remote, PrintStillExists stillExists,
                                                BinaryMessenger *messenger)
{
    auto sweeping = sweepPrintJobs();
    co_await sweeping;
    const QString printDir = printJobsDir();
    const QString jobDir = printDir + u'/' + printJobFolderName(Clock::current().nowMicros());

    // The handlers only record the code, because C++ does not allow co_await inside a catch block.
    // The folder is removed after them, on one path for success and failure.
    std::optional<QString> failure;
    try {
        auto making = QtConcurrent::run(makeJobFolder, printDir, jobDir);
        co_await making;

        GatheredImages gathered;
        auto copying = copyAttachments(jobDir, sources, gathered);
        co_await copying;
        auto fetching = fetchRemoteImages(jobDir, remote, gathered);
        co_await fetching;

        auto loadingFonts = _fontFaces();
        const QString fontCss = co_await loadingFonts;
        auto highlighting = highlightPrintCode(note.blocks);
        const PrintCodeSpans spans = co_await highlighting;
        // The bytes written are UTF-8, as the page's meta tag declares and as the script's digest
        // assumes.
        const QByteArray html = buildNotePrintHtml(note, PrintResources{fontCss, gathered.images}, spans).toUtf8();
        auto writing = QtConcurrent::run(writePage, jobDir, html);
        co_await writing;

        const QString profileDir = appDataDir() + QStringLiteral("/webview2");
        auto makingProfile = QtConcurrent::run([profileDir] { return QDir().mkpath(profileDir); });
        const bool madeProfile = co_await makingProfile;
        if (!madeProfile)
            throw PrintJobFileException("cannot create the print window's profile folder");

        // Asked as late as possible, since the steps before it can take long enough for the note
        // to disappear in the meantime.
        auto asking = stillExists();
        const bool exists = co_await std::move(asking);
        if (!exists) {
            // This return leaves the function before the shared cleanup at the end, so it removes
            // the folder itself.
            auto removing = removeJobFolder(jobDir);
            co_await removing;
            co_return QStringLiteral("aborted");
        }

        const QVariantMap arguments{
            {QStringLiteral("path"), jobDir + u'/' + kPage},
            {QStringLiteral("readRoot"), jobDir},
            {QStringLiteral("relPath"), kPage},
            {QStringLiteral("jobName"), jobName},
            {QStringLiteral("userDataDir"), profileDir},
            {QStringLiteral("dark"), dark},
        };
        MethodChannel channel(QStringLiteral("app.orvane/print"), messenger);
        auto printing = channel.invokeMethod(QStringLiteral("printHtml"), arguments);
        // The folder has to stay until this call is answered, because the window loads the page
        // and its images from there.
        co_await printing;
    } catch (const PlatformException &error) {
        failure = error.code();
    } catch (const MissingPluginException &) {
        failure = QStringLiteral("unavailable");
    } catch (...) {
        // Takes in the remaining failures, such as a folder that cannot be created or a page that
        // cannot be written, under one code.
        failure = QStringLiteral("load_failed");
    }
    auto removing = removeJobFolder(jobDir);
    co_await removing;
    co_return failure;
}

} // namespace orvane
