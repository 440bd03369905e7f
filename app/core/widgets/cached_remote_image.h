#pragma once

// The source of a note's web image (an http or https address): every downloaded image is kept
// as one file in the image cache folder, named from the address alone, so that a note shows its
// remote images again without the network and printing finds them on disk. The folder is the
// whole state: no index, no metadata. After each download the folder is trimmed to 200 MiB,
// oldest files first. Views reach it as "image://remote/…" (note_image_providers.h).
//
//   CachedRemoteImage image(u"https://example.org/photo.jpg"_s);
//   auto fetching = image.fetchBytes();
//   const QByteArray bytes = co_await fetching;        // NetworkImageLoadException
//   const QString name = CachedRemoteImage::fileNameFor(url);   // "-18e05de6fabea8b5.jpg"
//
// Only http and https addresses are fetched; anything else (file:, qrc:, data: …) fails like a
// missing image, so note text can never make the app read a local file or resource.

#include <QByteArray>
#include <QCoroTask>
#include <QPointer>
#include <QString>

#include <exception>
#include <memory>

class QNetworkReply;

namespace orvane {

/// A remote image could not be had: a malformed or refused address, a transport failure, a
/// status other than 200, an empty or oversized body, or a cancelled load.
class NetworkImageLoadException : public std::exception
{
public:
    /// `statusCode` is the HTTP status, 0 when no answer was received.
    NetworkImageLoadException(int statusCode, QString url, QString reason = {});
    int statusCode() const { return m_statusCode; }
    QString url() const { return m_url; }
    /// "HTTP request failed, statusCode: 404, <url>", or the reason with the address.
    QString message() const { return m_message; }
    const char *what() const noexcept override { return m_what.constData(); }

private:
    int m_statusCode;
    QString m_url;
    QString m_message;
    QByteArray m_what;
};

class CachedRemoteImage
{
public:
    /// The most the folder holds after a download.
    static constexpr qint64 kCacheLimitBytes = 209715200;
    /// A body beyond this size aborts the download.
    static constexpr qint64 kMaxBodyBytes = 67108864;

    explicit CachedRemoteImage(QString url);
    ~CachedRemoteImage();
    CachedRemoteImage(const CachedRemoteImage &) = delete;
    CachedRemoteImage &operator=(const CachedRemoteImage &) = delete;

    QString url() const { return m_url; }

    /// The image's bytes: from its cache file when that holds at least one byte (its time is
    /// left alone), else from one GET whose 200 answer with a non-empty body is written to the
    /// cache file before the folder is swept. Writing and sweeping failures are ignored.
    /// Throws NetworkImageLoadException, or AppFolderException when the folder cannot be made.
    QCoro::Task<QByteArray> fetchBytes();
    /// Aborts a download in progress: fetchBytes fails and nothing is written. Later calls of
    /// fetchBytes fail at once.
    void cancel();

    /// The cache folder, created with its parents when missing. Throws AppFolderException.
    static QString cacheDirectory();
    /// The cache file's name: the address's hash as signed lower-case hexadecimal, padded with
    /// "0" to 16 characters, then extensionOf(url).
    static QString fileNameFor(const QString &url);
    /// 64-bit FNV-1a over the text's UTF-16 code units, read as a signed number.
    static qint64 fnv1a64(const QString &text);
    /// The extension of the address's path with its dot, lower-cased, when it is a dot and 2 to
    /// 5 letters or digits; otherwise (and for an address that does not parse) empty.
    static QString extensionOf(const QString &url);
    /// Trims `folder` to `limit` bytes (the files directly in it), deleting the files with the
    /// oldest modification time first; a file that cannot be deleted keeps counting. Stops
    /// quietly when the folder cannot be read. Blocking.
    static void sweep(const QString &folder, qint64 limit = kCacheLimitBytes);

private:
    QCoro::Task<QByteArray> download(QString url);

    QString m_url;
    QPointer<QNetworkReply> m_reply;
    bool m_cancelled = false;
};

} // namespace orvane
