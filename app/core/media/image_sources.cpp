/*
 * Turns a picked file or the clipboard's image into bytes, and asks the host whether there is an
 * image to paste. The dialog and the clipboard are handled in the calling coroutine, while file
 * reading and any PNG encoding run on a worker that it awaits. A cancelled dialog gives an empty
 * optional and a failed file read throws, whereas every clipboard failure also ends as an empty
 * optional.
 */
#include "core/media/image_sources.h"

#include "core/app/host_call.h"
#include "core/media/image_exceptions.h"
#include "core/widgets/prompts.h"

#include <QBuffer>
#include <QClipboard>
#include <QCoroFuture>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QtConcurrent>

#include <variant>

namespace orvane {

namespace {

const QString kPngMime = QStringLiteral("image/png");

// The file's bytes, or the reason they could not be read.
std::variant<QByteArray, QString> readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("Couldn’t read “%1”: %2").arg(path, file.errorString());
    // readAll returns whatever it got even when reading broke off, so only the error state checked
    // next tells a partial read from a complete one.
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return QStringLiteral("Couldn’t read “%1”: %2").arg(path, file.errorString());
    return bytes;
}

QByteArray encodePng(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG"))
        return {};
    return bytes;
}

} // namespace

QCoro::Task<std::optional<QByteArray>> ImageSources::pick(Prompts &prompts)
{
    const QString filter = QStringLiteral("Images (*.png *.jpg *.jpeg *.gif *.webp *.bmp)");
    auto asking = prompts.fileDialog(
        {.kind = FileDialogKind::openFile, .title = QStringLiteral("Choose an image"), .nameFilters = {filter}});
    const std::optional<QString> path = co_await asking;
    if (!path)
        co_return std::nullopt;
    auto reading = QtConcurrent::run(readFile, *path);
    std::variant<QByteArray, QString> read = co_await reading;
    // The worker hands its failure back as text, and the exception is raised here in the awaiting
    // coroutine.
    if (auto *failure = std::get_if<QString>(&read))
        throw ImageReadException(*failure);
    co_return std::get<QByteArray>(std::move(read));
}

QCoro::Task<std::optional<QByteArray>> ImageSources::clipboardImage()
{
    try {
        auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
        if (!app)
            co_return std::nullopt;
        const QMimeData *data = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
        if (!data)
            co_return std::nullopt;
        if (data->hasFormat(kPngMime)) {
            QByteArray png = data->data(kPngMime);
            if (!png.isEmpty())
                co_return png;
        }
        if (!data->hasImage())
            co_return std::nullopt;
        // The clipboard owns the mime data and may replace it, so the picture is taken out as a
        // QImage before the coroutine suspends.
        const QImage image = qvariant_cast<QImage>(data->imageData());
        if (image.isNull())
            co_return std::nullopt;
        auto encoding = QtConcurrent::run(encodePng, image);
        QByteArray png = co_await encoding;
        if (png.isEmpty())
            co_return std::nullopt;
        co_return png;
    } catch (...) {
        co_return std::nullopt;
    }
}

QCoro::Task<bool> ImageSources::clipboardHasImage()
{
    auto asking = tryCallHost(clipboardChannel(), QStringLiteral("hasImage"));
    const std::optional<QVariant> answer = co_await asking;
    // The type check keeps a merely convertible answer, such as the number 1, from counting as
    // yes.
    co_return answer && answer->typeId() == QMetaType::Bool && answer->toBool();
}

} // namespace orvane
