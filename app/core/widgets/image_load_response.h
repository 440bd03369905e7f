#pragma once

// The bridge between Qt Quick's image loader and the app's asynchronous image sources. The
// loader asks an async image provider for a response on its own thread; the sources (the
// attachment store, the fetch hook, the network) live on the UI thread. ImageLoadResponse::start
// runs the load there as a coroutine and finishes the response on the loader's thread with the
// decoded image or the failure's text. When the loader no longer needs the image (its Image item
// went away) it cancels the response: the load's cancel action runs on the UI thread and the
// response finishes at once.
//
//   QQuickImageResponse *requestImageResponse(const QString &id, const QSize &size) override
//   {
//       return ImageLoadResponse::start([id, size](ImageLoadControl &control) -> QCoro::Task<QImage> {
//           auto image = std::make_shared<CachedRemoteImage>(urlOf(id));
//           control.onCancel = [image] { image->cancel(); };
//           ...
//       });
//   }

#include <QByteArray>
#include <QCoroTask>
#include <QImage>
#include <QQuickImageProvider>
#include <QSize>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

namespace orvane {

/// What a load may do about cancellation, on the UI thread.
struct ImageLoadControl {
    /// Runs once when the response is cancelled (aborts a download).
    std::function<void()> onCancel;
    bool cancelled = false;
};

class ImageLoadResponse;

/// The part of a response that the UI thread may hold: the response itself disappears once the
/// loader is done with it.
struct ImageLoadLink {
    std::mutex mutex;
    /// Null once the response has been deleted.
    ImageLoadResponse *response = nullptr;
    /// UI-thread only.
    ImageLoadControl control;
};

class ImageLoadResponse : public QQuickImageResponse
{
    Q_OBJECT

public:
    using Load = std::function<QCoro::Task<QImage>(ImageLoadControl &control)>;

    /// A response whose image `load` produces on the UI thread; a failure of `load` (or a null
    /// image) finishes it with the failure's text. Callable on any thread.
    static ImageLoadResponse *start(Load load);

    ~ImageLoadResponse() override;

    QQuickTextureFactory *textureFactory() const override;
    QString errorString() const override;
    void cancel() override;

    /// Decodes `bytes` with the image codec, upright, scaled down to fit `requestedSize` when
    /// that is given (a side of 0 is free) and at full size otherwise. Throws a runtime error
    /// with the codec's reason. Blocking; runs on any thread.
    static QImage decode(const QByteArray &bytes, QSize requestedSize);
    /// decode on a one-shot worker.
    static QCoro::Task<QImage> decodeOffThread(QByteArray bytes, QSize requestedSize);

private:
    ImageLoadResponse();

    static QCoro::Task<void> run(std::shared_ptr<ImageLoadLink> link, Load load);
    static void deliver(const std::shared_ptr<ImageLoadLink> &link, const QImage &image, const QString &error);
    void finishWith(const QImage &image, const QString &error);

    std::shared_ptr<ImageLoadLink> m_link = std::make_shared<ImageLoadLink>();
    mutable std::mutex m_resultMutex;
    QImage m_image;
    QString m_error;
    std::atomic<bool> m_finished = false;
};

} // namespace orvane
