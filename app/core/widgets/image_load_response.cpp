/*
 * Carries an image load between the UI thread and the loader's thread. The start method queues the
 * coroutine on the application object's thread; its outcome goes through deliver, which queues
 * finishWith on the response. The two sides share a link that outlives the response: its mutex
 * guards the pointer back to the response, while a second mutex guards the result. Cancelling
 * queues work to both sides, and whichever outcome reaches finishWith first is the one that
 * counts.
 */
#include "core/widgets/image_load_response.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QCoroFuture>
#include <QImageReader>
#include <QtConcurrent>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <utility>
#include <variant>

namespace orvane {

namespace {

const QString kCancelled = QStringLiteral("Load cancelled");

// The failure comes back as a value because QtConcurrent hands on an exception not derived from
// QException as a QUnhandledException, which would lose the codec's text.
std::variant<QImage, QString> decodeOrReason(const QByteArray &bytes, QSize requestedSize)
{
    try {
        return ImageLoadResponse::decode(bytes, requestedSize);
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    }
}

} // namespace

ImageLoadResponse::ImageLoadResponse() = default;

ImageLoadResponse::~ImageLoadResponse()
{
    // Waits for a deliver in progress on the UI thread; later ones find null and drop their
    // result.
    const std::lock_guard lock(m_link->mutex);
    m_link->response = nullptr;
}

ImageLoadResponse *ImageLoadResponse::start(Load load)
{
    auto *response = new ImageLoadResponse;
    std::shared_ptr<ImageLoadLink> link = response->m_link;
    // No lock is needed yet, as no other thread knows the link before the call below is queued.
    link->response = response;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [link, load = std::move(load)]() mutable {
            // The task runs to its end by itself and reports through the link.
            auto task = run(link, std::move(load));
        },
        Qt::QueuedConnection);
    return response;
}

QCoro::Task<void> ImageLoadResponse::run(std::shared_ptr<ImageLoadLink> link, Load load)
{
    // Nothing is delivered here, because cancel finishes the response itself.
    if (link->control.cancelled)
        co_return;
    QImage image;
    QString error;
    try {
        // Both arguments must outlive the suspension. The link parameter keeps the control alive
        // even if the response is deleted, and the load parameter keeps the closure from which a
        // coroutine lambda reads its captures.
        auto loading = load(link->control);
        image = co_await loading;
        if (image.isNull())
            error = QStringLiteral("The image could not be decoded");
    } catch (const std::exception &e) {
        error = QString::fromUtf8(e.what());
    } catch (...) {
        error = QStringLiteral("The image could not be loaded");
    }
    // Covers an exception whose text is empty: without this, the empty error string would tell the
    // loader that the load had succeeded.
    if (error.isEmpty() && image.isNull())
        error = QStringLiteral("The image could not be loaded");
    deliver(link, image, error);
}

void ImageLoadResponse::deliver(const std::shared_ptr<ImageLoadLink> &link, const QImage &image, const QString &error)
{
    // Under the lock the response cannot go away; an event posted to it is dropped if it goes
    // before the event is handled.
    const std::lock_guard lock(link->mutex);
    ImageLoadResponse *response = link->response;
    if (!response)
        return;
    QMetaObject::invokeMethod(
        response, [response, image, error] { response->finishWith(image, error); },
        Qt::QueuedConnection);
}

void ImageLoadResponse::finishWith(const QImage &image, const QString &error)
{
    // A cancellation and a delivery can both arrive; the exchange lets only the first set the
    // result and emit the signal.
    if (m_finished.exchange(true))
        return;
    {
        // The lock ends before the signal, since a directly connected receiver may call
        // textureFactory or errorString, which take the same non-recursive mutex.
        const std::lock_guard lock(m_resultMutex);
        m_image = image;
        m_error = error;
    }
    Q_EMIT finished();
}

QQuickTextureFactory *ImageLoadResponse::textureFactory() const
{
    const std::lock_guard lock(m_resultMutex);
    return QQuickTextureFactory::textureFactoryForImage(m_image);
}

QString ImageLoadResponse::errorString() const
{
    const std::lock_guard lock(m_resultMutex);
    return m_error;
}

void ImageLoadResponse::cancel()
{
    // The queued call captures the link rather than this, because the response may be gone by the
    // time it runs.
    std::shared_ptr<ImageLoadLink> link = m_link;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [link] {
            if (link->control.cancelled)
                return;
            // The flag is set before the action runs, so a load that the action resumes already
            // sees the cancellation. The action is moved out of the control first and so cannot
            // run twice.
            link->control.cancelled = true;
            if (auto action = std::exchange(link->control.onCancel, {}))
                action();
        },
        Qt::QueuedConnection);
    // The loader still waits for `finished` before it lets the response go.
    QMetaObject::invokeMethod(this, [this] { finishWith({}, kCancelled); }, Qt::QueuedConnection);
}

QImage ImageLoadResponse::decode(const QByteArray &bytes, QSize requestedSize)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    const QSize stored = reader.size();
    // When the codec cannot tell the size before decoding, or neither side is requested, the image
    // is read at full size.
    if (stored.isValid() && !stored.isEmpty() && (requestedSize.width() > 0 || requestedSize.height() > 0)) {
        // The requested box is upright; the reader scales the image as stored.
        QSize box = requestedSize;
        // The bit is set for every quarter turn, mirrored or not. A photo stored as 4000 × 3000
        // and requested as 600 × 800 gets the box 800 × 600, so a scale of 0.2, and comes out
        // upright at 600 × 800.
        if (reader.transformation() & QImageIOHandler::TransformationRotate90)
            box.transpose();
        // Starting from 1 means a small image is never enlarged.
        double scale = 1.0;
        if (box.width() > 0)
            scale = std::min(scale, double(box.width()) / stored.width());
        if (box.height() > 0)
            scale = std::min(scale, double(box.height()) / stored.height());
        if (scale < 1.0) {
            // The lower limit of 1 keeps thin images from vanishing: 5000 × 2 fitted to a width of
            // 100 would otherwise round to a height of 0.
            reader.setScaledSize(QSize(std::max(1, int(std::lround(stored.width() * scale))),
                                       std::max(1, int(std::lround(stored.height() * scale)))));
        }
    }
    QImage image;
    if (!reader.read(&image))
        throw std::runtime_error(QStringLiteral("The image could not be decoded (%1)")
                                     .arg(reader.errorString())
                                     .toStdString());
    return image;
}

QCoro::Task<QImage> ImageLoadResponse::decodeOffThread(QByteArray bytes, QSize requestedSize)
{
    auto decoding = QtConcurrent::run(decodeOrReason, bytes, requestedSize);
    std::variant<QImage, QString> decoded = co_await decoding;
    // Turns the reason back into an exception on the awaiting side, where run can catch it and use
    // its text.
    if (auto *reason = std::get_if<QString>(&decoded))
        throw std::runtime_error(reason->toStdString());
    co_return std::get<QImage>(std::move(decoded));
}

} // namespace orvane
