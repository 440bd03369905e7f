/*
 * Opens an image viewer request on the current prompt host and suspends the caller until the reply
 * is done. The request is the parent of its model, so the two are destroyed together. Closing only
 * dismisses the request; the waiting coroutine resumes through the reply.
 */
#include "core/widgets/image_viewer.h"

#include "core/widgets/prompt_service.h"

namespace orvane {

ImageViewerRequest::ImageViewerRequest(QUrl image, QString alt, QObject *parent)
    : PromptRequest(parent)
    , m_model(new ImageViewerModel(std::move(image), std::move(alt), this))
{
}

QUrl ImageViewerRequest::view() const
{
    return QUrl(QStringLiteral("qrc:/Orvane/core/widgets/ImageViewer.qml"));
}

void ImageViewerRequest::close()
{
    dismiss();
}

QCoro::Task<void> showImageViewer(QUrl image, QString alt)
{
    PromptService *host = PromptService::current();
    if (!host)
        co_return;
    const std::shared_ptr<PromptReply> reply = host->open(new ImageViewerRequest(std::move(image), std::move(alt)));
    auto closing = Completion::wait(reply->done);
    co_await closing;
}

} // namespace orvane
