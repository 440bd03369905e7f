#pragma once

// The source of an image that a note owns ("attachments/<id>.<ext>" in its text): the file in
// this device's attachment store, or, when the file is not here (the note came from another
// device), whatever the installed attachment fetcher obtains from the account's backup. Views
// reach it as "image://attachment/<id>.<ext>" (note_image_providers.h).
//
//   auto fetching = AttachmentImage::fetchShared(id, u"jpg"_s);
//   const QByteArray bytes = co_await fetching;      // AttachmentUnavailableException

#include <QByteArray>
#include <QCoroTask>
#include <QString>

namespace orvane {

class AttachmentImage
{
public:
    AttachmentImage() = delete;

    /// The attachment's bytes: from AttachmentStore::read, else from the attachment fetcher
    /// (read at each call) when one is installed. Throws AttachmentUnavailableException (the id)
    /// when neither has them, and passes on errors of the store or the fetcher.
    static QCoro::Task<QByteArray> fetchBytes(QString id, QString ext);
    /// fetchBytes, shared by every caller that asks for the same id and extension while a fetch
    /// is in progress, so that an image shown twice is fetched once. Call on the UI thread.
    static QCoro::Task<QByteArray> fetchShared(QString id, QString ext);
    /// The image's label: "attachments/" + id + "." + ext.
    static QString label(const QString &id, const QString &ext);
};

} // namespace orvane
