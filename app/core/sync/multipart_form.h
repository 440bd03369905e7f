#pragma once

// The parts of the account service's multipart/form-data uploads.

#include <QByteArray>
#include <QHttpPart>
#include <QString>

namespace orvane {

/// A text field.
QHttpPart textPart(const QByteArray &name, const QString &value);
/// A file part of type application/octet-stream; the body is the caller's to set. Quotes and
/// line breaks in the file name are percent-encoded, as browsers send them, so a name can never
/// end the header early.
QHttpPart filePart(const QByteArray &name, const QString &fileName);
/// The last segment of a stored path; both "/" and "\" separate segments.
QString lastPathSegment(const QString &path);

} // namespace orvane
