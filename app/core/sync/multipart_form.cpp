/*
 * Builds the part headers by joining raw bytes; only the file name is escaped, so field names must
 * hold no quotes or line breaks.
 */
#include "core/sync/multipart_form.h"

#include <algorithm>

namespace orvane {

namespace {

QByteArray formFileName(const QString &name)
{
    QByteArray encoded = name.toUtf8();
    // Percent signs already in the name stay as they are: a"b.wav becomes a%22b.wav.
    encoded.replace('"', "%22").replace('\r', "%0D").replace('\n', "%0A");
    return encoded;
}

} // namespace

QHttpPart textPart(const QByteArray &name, const QString &value)
{
    QHttpPart part;
    part.setRawHeader("Content-Disposition", "form-data; name=\"" + name + "\"");
    part.setBody(value.toUtf8());
    return part;
}

QHttpPart filePart(const QByteArray &name, const QString &fileName)
{
    QHttpPart part;
    part.setRawHeader("Content-Disposition",
                      "form-data; name=\"" + name + "\"; filename=\"" + formFileName(fileName) + "\"");
    part.setRawHeader("Content-Type", "application/octet-stream");
    return part;
}

QString lastPathSegment(const QString &path)
{
    const qsizetype cut = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
    // Without a separator the cut is -1 and the whole path is returned.
    return path.mid(cut + 1);
}

} // namespace orvane
