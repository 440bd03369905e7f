#pragma once

// The two image providers through which views show a note's images, and the addresses they
// answer:
// - "image://attachment/<id>.<ext>": an attachment (AttachmentImage), fetched once however many
//   views show it at the same time;
// - "image://remote/<address in Base64url>": a web image through the on-disk cache
//   (CachedRemoteImage). The address is encoded so that no part of it (query, fragment, escapes)
//   is changed on its way through the image loader.
// Each decodes the bytes off the UI thread, at full size unless the Image asks for a sourceSize.
// A failed load leaves the Image in its Error status, which views show as their failure text.
//
//   Image { source: NoteImages.url(model.source) }        // "attachments/…" or "https://…"
//
// Start-up and the test harness install both on their engines.

#include <QObject>
#include <QQuickImageProvider>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;

namespace orvane {

class RemoteImageProvider : public QQuickAsyncImageProvider
{
public:
    static constexpr char16_t kName[] = u"remote";
    QQuickImageResponse *requestImageResponse(const QString &id, const QSize &requestedSize) override;
};

class AttachmentImageProvider : public QQuickAsyncImageProvider
{
public:
    static constexpr char16_t kName[] = u"attachment";
    QQuickImageResponse *requestImageResponse(const QString &id, const QSize &requestedSize) override;
};

/// Adds both providers to `engine`, unless it has them.
void installNoteImageProviders(QQmlEngine &engine);

/// "image://attachment/<id>.<ext>".
QUrl attachmentImageUrl(const QString &id, const QString &ext);
/// "image://remote/" + the address's UTF-8 in Base64url without padding.
QUrl remoteImageUrl(const QString &address);
/// The image address of a note's image source: an attachment reference (the whole source)
/// through the attachment provider, anything else through the remote one.
QUrl noteImageUrl(const QString &source);

/// noteImageUrl and the image viewer, for views.
class NoteImages : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    /// noteImageUrl.
    Q_INVOKABLE QUrl url(const QString &source) const { return noteImageUrl(source); }
    /// Opens the image viewer on `image` (an address from url()) with its alternative text.
    Q_INVOKABLE void showViewer(const QUrl &image, const QString &alt) const;
};

} // namespace orvane
