#pragma once

// An open file or folder dialog. Its view (FileDialogView.qml) presents Qt's file dialog, the
// desktop's own where the platform offers one, as a modal window over the app's window. The
// answer is the chosen local path; cancelling answers nothing.

#include "core/widgets/prompt_request.h"
#include "core/widgets/prompts.h"

#include <QFileDialog>
#include <QPointer>
#include <QQuickWindow>
#include <QStringList>
#include <QUrl>

namespace orvane {

class FileDialogRequest : public PromptRequest
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("File dialogs are opened through the Prompts interface")
    /// Picks a folder rather than a file.
    Q_PROPERTY(bool directory READ directory CONSTANT)
    /// Asks where to save rather than what to open.
    Q_PROPERTY(bool saving READ saving CONSTANT)
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QStringList nameFilters READ nameFilters CONSTANT)
    /// The folder the dialog starts in: the user's documents folder, else the home folder.
    Q_PROPERTY(QUrl startFolder READ startFolder CONSTANT)
    /// A save dialog's proposed file in the start folder; empty otherwise.
    Q_PROPERTY(QUrl proposedFile READ proposedFile CONSTANT)

public:
    enum class Mode { openFile, saveFile, directory };

    explicit FileDialogRequest(FileDialogPrompt prompt, QObject *parent = nullptr);
    ~FileDialogRequest() override;

    QUrl view() const override;

    Mode mode() const { return m_mode; }
    bool directory() const { return m_mode == Mode::directory; }
    bool saving() const { return m_mode == Mode::saveFile; }
    QString title() const { return m_prompt.title; }
    QStringList nameFilters() const { return m_prompt.nameFilters; }
    QUrl startFolder() const { return m_startFolder; }
    QUrl proposedFile() const;

    /// Opens the dialog over `window` (may be null); its end answers and finishes the request.
    /// Without a widget application (no dialog can show) the request is dismissed at once.
    Q_INVOKABLE void present(QQuickWindow *window);
    /// The dialog on screen, or null.
    QFileDialog *dialog() const { return m_dialog; }

    /// The dialog was accepted with `location`; anything but a local file or folder answers
    /// nothing.
    void accept(const QUrl &location);
    /// The dialog was cancelled.
    void reject();

private:
    FileDialogPrompt m_prompt;
    Mode m_mode;
    QUrl m_startFolder;
    QPointer<QFileDialog> m_dialog;
};

} // namespace orvane
