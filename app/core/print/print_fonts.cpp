/*
 * Turns the bundled font files into one text of font-face rules with the fonts embedded as base64.
 * The first request for a folder starts the work on a pool thread and stores its future; later
 * requests await that same future. The result is therefore fixed by the first run: a file that
 * appears afterwards is not picked up until the process restarts.
 */
#include "core/print/print_fonts.h"

#include "core/theme/orvane_fonts.h"

#include <QCoroFuture>
#include <QFile>
#include <QHash>
#include <QMutex>
#include <QtConcurrent/QtConcurrent>

using namespace Qt::StringLiterals;

namespace orvane {

namespace {

struct FontKind {
    QString mime;
    QString format;
};

// Goes by the leading bytes, not the file name, so a renamed file still gets the right type.
std::optional<FontKind> fontKindOf(const QByteArray &bytes)
{
    if (bytes.startsWith("wOF2"))
        return FontKind{u"font/woff2"_s, u"woff2"_s};
    if (bytes.startsWith("wOFF"))
        return FontKind{u"font/woff"_s, u"woff"_s};
    if (bytes.startsWith("OTTO"))
        return FontKind{u"font/otf"_s, u"opentype"_s};
    // The length is passed because the signature begins with a zero byte, where a plain C string
    // would end.
    if (bytes.startsWith(QByteArray("\x00\x01\x00\x00", 4)) || bytes.startsWith("true"))
        return FontKind{u"font/ttf"_s, u"truetype"_s};
    return std::nullopt;
}

QString computeFontFaces(const QString &root)
{
    QString css;
    for (const OrvaneFontFile &face : kOrvaneFontFiles) {
        QFile file(root + u'/' + QString::fromUtf16(face.file));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        css += fontFaceRule(QString::fromUtf16(face.logicalFamily), face.weight, face.italic, file.readAll());
    }
    return css;
}

// One computation per root, shared by every caller.
QFuture<QString> fontFacesFuture(const QString &root)
{
    static QMutex mutex;
    static QHash<QString, QFuture<QString>> started;
    // The lock covers both the lookup and the insert, so two callers arriving together cannot
    // start the work twice. It is held only while the work is started, not while it runs.
    const QMutexLocker lock(&mutex);
    const auto found = started.constFind(root);
    if (found != started.cend())
        return *found;
    QFuture<QString> future = QtConcurrent::run([root] { return computeFontFaces(root); });
    started.insert(root, future);
    return future;
}

} // namespace

QString fontFaceRule(const QString &family, int weight, bool italic, const QByteArray &bytes)
{
    const std::optional<FontKind> kind = fontKindOf(bytes);
    if (!kind)
        return {};
    return u"@font-face{font-family:'"_s + family + u"';src:url(data:"_s + kind->mime + u";base64,"_s
        + QString::fromLatin1(bytes.toBase64()) + u") format('"_s + kind->format + u"');font-weight:"_s
        + QString::number(weight) + u";font-style:"_s + (italic ? u"italic"_s : u"normal"_s) + u'}';
}

QCoro::Task<QString> _fontFaces()
{
    auto computing = _fontFaces(QString::fromUtf16(kOrvaneFontsFolder));
    co_return co_await std::move(computing);
}

QCoro::Task<QString> _fontFaces(QString fontRoot)
{
    QFuture<QString> future = fontFacesFuture(fontRoot);
    const QString css = co_await future;
    co_return css;
}

} // namespace orvane
