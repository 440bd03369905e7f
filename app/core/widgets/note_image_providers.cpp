/*
 * Serves a note's images to QML from two sources, web addresses and stored attachments. The URL
 * builders encode a source into an image address, and the matching provider later receives the
 * part after its name and decodes it again, so both sides must agree on the format. Each request
 * runs as a coroutine that fetches the bytes, then decodes them off the UI thread; an id that
 * cannot be read ends in an exception before any fetch.
 */
#include "core/widgets/note_image_providers.h"

#include "core/app/run_detached.h"
#include "core/data/attachments/attachment_refs.h"
#include "core/data/attachments/attachment_store.h"
#include "core/data/attachments/attachment_types.h"
#include "core/widgets/attachment_image.h"
#include "core/widgets/cached_remote_image.h"
#include "core/widgets/image_load_response.h"
#include "core/widgets/image_viewer.h"

#include <QQmlEngine>

#include <memory>
#include <optional>

namespace orvane {

namespace {

// Shared by encoding and decoding. The URL alphabet replaces "+" and "/", which would have a
// meaning of their own inside an address.
constexpr auto kBase64Url = QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals;

std::optional<QString> addressOf(const QString &id)
{
    // Without the abort flag Qt skips invalid characters and would return bytes for a damaged id.
    const auto decoded =
        QByteArray::fromBase64Encoding(id.toLatin1(), kBase64Url | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.isEmpty())
        return std::nullopt;
    return QString::fromUtf8(decoded.decoded);
}

QCoro::Task<QImage> loadRemote(QString id, QSize requestedSize, ImageLoadControl &control)
{
    const std::optional<QString> address = addressOf(id);
    if (!address)
        throw NetworkImageLoadException(0, id, QStringLiteral("Not an image address"));
    auto image = std::make_shared<CachedRemoteImage>(*address);
    // Set before the fetch starts so that a cancellation can reach it. The lambda shares
    // ownership, which keeps the image valid for as long as the callback is kept.
    control.onCancel = [image] { image->cancel(); };
    auto fetching = image->fetchBytes();
    const QByteArray bytes = co_await fetching;
    auto decoding = ImageLoadResponse::decodeOffThread(bytes, requestedSize);
    QImage decoded = co_await decoding;
    co_return decoded;
}

QCoro::Task<QImage> loadAttachment(QString id, QSize requestedSize)
{
    // The last dot separates the extension: "a.b.png" gives "a.b" and "png". Without a dot the
    // index is -1 and the id is refused below.
    const qsizetype dot = id.lastIndexOf(u'.');
    const QString attachmentId = id.left(dot);
    const QString ext = dot < 0 ? QString() : id.mid(dot + 1);
    if (dot < 0 || !AttachmentStore::isValidName(attachmentId, ext))
        throw AttachmentUnavailableException(id);
    auto fetching = AttachmentImage::fetchShared(attachmentId, ext);
    const QByteArray bytes = co_await fetching;
    auto decoding = ImageLoadResponse::decodeOffThread(bytes, requestedSize);
    QImage decoded = co_await decoding;
    co_return decoded;
}

} // namespace

QQuickImageResponse *RemoteImageProvider::requestImageResponse(const QString &id, const QSize &requestedSize)
{
    // The id and size are captured by value, since the references belong to the caller and the
    // load goes on after this function returns.
    return ImageLoadResponse::start(
        [id, requestedSize](ImageLoadControl &control) { return loadRemote(id, requestedSize, control); });
}

QQuickImageResponse *AttachmentImageProvider::requestImageResponse(const QString &id, const QSize &requestedSize)
{
    // A fetch shared with other views is not stopped for one of them: the response just ends.
    return ImageLoadResponse::start(
        [id, requestedSize](ImageLoadControl &) { return loadAttachment(id, requestedSize); });
}

void installNoteImageProviders(QQmlEngine &engine)
{
    const QString remote = QString::fromUtf16(RemoteImageProvider::kName);
    // Adding a provider under a name already in use would replace the earlier one. The engine
    // takes ownership of what is added.
    if (!engine.imageProvider(remote))
        engine.addImageProvider(remote, new RemoteImageProvider);
    const QString attachment = QString::fromUtf16(AttachmentImageProvider::kName);
    if (!engine.imageProvider(attachment))
        engine.addImageProvider(attachment, new AttachmentImageProvider);
}

QUrl attachmentImageUrl(const QString &id, const QString &ext)
{
    // Passing both values to one arg() call fills the places in a single pass, so a "%2" inside
    // the id would stay as it is.
    return QUrl(QStringLiteral("image://attachment/%1.%2").arg(id, ext));
}

QUrl remoteImageUrl(const QString &address)
{
    return QUrl(QStringLiteral("image://remote/") + QString::fromLatin1(address.toUtf8().toBase64(kBase64Url)));
}

QUrl noteImageUrl(const QString &source)
{
    // Text that does not parse as an attachment reference is not checked further here; it is
    // encoded as a remote address.
    if (const std::optional<AttachmentKey> key = parseAttachmentRef(source))
        return attachmentImageUrl(key->id, key->ext);
    return remoteImageUrl(source);
}

void NoteImages::showViewer(const QUrl &image, const QString &alt) const
{
    runDetached(showImageViewer(image, alt));
}

} // namespace orvane
