#pragma once

// The full-window image viewer: a note's image over a black backdrop, with wheel and pinch zoom
// around the pointer, panning, the alternative text as a caption, a tap on the image to hide or
// show the close button and caption, and Escape or the close button to leave. It opens on the
// app-wide UiHost above everything, like the dialogs, so the frame needs nothing for it.
//
//   Image { id: picture; source: NoteImages.url(source) }
//   TapHandler { onTapped: NoteImages.showViewer(picture.source, altText) }
//
//   co_await showImageViewer(noteImageUrl(source), alt);     // completes when it has closed

#include "core/widgets/image_viewer_model.h"
#include "core/widgets/prompt_request.h"

#include <QCoroTask>
#include <QString>
#include <QUrl>

namespace orvane {

/// Opens the viewer on `image` (an address of the note image providers) with its alternative
/// text, and completes once it has closed. Without a UiHost it completes at once.
QCoro::Task<void> showImageViewer(QUrl image, QString alt);

/// The open viewer as its view (ImageViewer.qml) sees it.
class ImageViewerRequest : public PromptRequest
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The image viewer is opened through showImageViewer")
    Q_PROPERTY(orvane::ImageViewerModel *model READ model CONSTANT)

public:
    ImageViewerRequest(QUrl image, QString alt, QObject *parent = nullptr);

    QUrl view() const override;
    ImageViewerModel *model() const { return m_model; }

    /// The close button: the viewer leaves.
    Q_INVOKABLE void close();

private:
    ImageViewerModel *m_model;
};

} // namespace orvane
