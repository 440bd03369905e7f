#pragma once

// Where the bytes of a new image come from before ImagePipeline prepares them: an image file the
// user picks, or the image on the clipboard. Whether the clipboard holds an image is the host's
// to say (channel "app.orvane/clipboard", method "hasImage"), so the editor can offer pasting
// without reading the image itself.
//
//   auto picking = ImageSources::pick(*ref.read(promptsProvider));
//   const std::optional<QByteArray> bytes = co_await picking;      // none: cancelled
//   auto probing = ImageSources::clipboardHasImage();
//   if (co_await probing) ...

#include <QByteArray>
#include <QCoroTask>
#include <QString>

#include <optional>

namespace orvane {

class Prompts;

class ImageSources
{
public:
    ImageSources() = delete;

    /// The host channel that answers "hasImage".
    static QString clipboardChannel() { return QStringLiteral("app.orvane/clipboard"); }

    /// The bytes of one image file the user picks in the file dialog, as stored; none when the
    /// dialog is cancelled. Throws ImageReadException when the file cannot be read.
    static QCoro::Task<std::optional<QByteArray>> pick(Prompts &prompts);
    /// The image on the clipboard: the PNG bytes the clipboard offers, else its picture encoded
    /// as PNG; none when it holds no image or on any failure.
    static QCoro::Task<std::optional<QByteArray>> clipboardImage();
    /// Asks the host whether the clipboard holds an image; false when it says anything else or
    /// the call fails.
    static QCoro::Task<bool> clipboardHasImage();
};

} // namespace orvane
