/*
 * Runs a QFileDialog for a prompt and turns its outcome into the request's answer: a cleaned local
 * path, or a dismissal. The mode and the start folder are fixed on construction, and present()
 * builds the dialog from them. Its finished signal leads to accept() or reject(), and then to
 * finish().
 */
#include "core/widgets/file_dialog_request.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QQuickWindow>
#include <QStandardPaths>
#include <QWindow>

namespace orvane {

namespace {

Q_LOGGING_CATEGORY(lcFileDialog, "orvane.prompts")

FileDialogRequest::Mode modeOf(FileDialogKind kind)
{
    switch (kind) {
    case FileDialogKind::openFile:
        return FileDialogRequest::Mode::openFile;
    case FileDialogKind::saveFile:
        return FileDialogRequest::Mode::saveFile;
    case FileDialogKind::directory:
        return FileDialogRequest::Mode::directory;
    }
    return FileDialogRequest::Mode::openFile;
}

QUrl startFolderUrl()
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // writableLocation() may name a folder that does not exist, so the home folder stands in
    // unless it is a real directory.
    const QString folder = !documents.isEmpty() && QFileInfo(documents).isDir() ? documents : QDir::homePath();
    return QUrl::fromLocalFile(folder);
}

} // namespace

FileDialogRequest::FileDialogRequest(FileDialogPrompt prompt, QObject *parent)
    : PromptRequest(parent)
    , m_prompt(std::move(prompt))
    , m_mode(modeOf(m_prompt.kind))
    , m_startFolder(startFolderUrl())
{
}

FileDialogRequest::~FileDialogRequest()
{
    // The dialog is created without a parent widget, so no parent deletes it if the request goes
    // away first.
    delete m_dialog;
}

QUrl FileDialogRequest::view() const
{
    return QUrl(QStringLiteral("qrc:/Orvane/core/widgets/FileDialogView.qml"));
}

QUrl FileDialogRequest::proposedFile() const
{
    if (m_mode != Mode::saveFile || m_prompt.suggestedName.isEmpty())
        return {};
    // Only the last segment: a suggested name never picks another folder.
    const QString name = QFileInfo(m_prompt.suggestedName).fileName();
    // A suggestion of "work/plan.md" gives plan.md directly in the start folder.
    return QUrl::fromLocalFile(QDir(m_startFolder.toLocalFile()).filePath(name));
}

void FileDialogRequest::present(QQuickWindow *window)
{
    // Calling this again while a dialog exists, or after the request has finished, does nothing,
    // so one request never shows two dialogs.
    if (m_dialog || finished())
        return;
    // QFileDialog is a widget and cannot be created under a plain QGuiApplication. The request
    // still ends, as dismissed.
    if (!qobject_cast<QApplication *>(QCoreApplication::instance())) {
        qCWarning(lcFileDialog) << "No file dialog without a widget application";
        reject();
        finish();
        return;
    }
    auto *dialog = new QFileDialog(nullptr, m_prompt.title, m_startFolder.toLocalFile());
    dialog->setObjectName(QStringLiteral("fileDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    switch (m_mode) {
    case Mode::openFile:
        dialog->setFileMode(QFileDialog::ExistingFile);
        dialog->setAcceptMode(QFileDialog::AcceptOpen);
        break;
    case Mode::saveFile:
        dialog->setFileMode(QFileDialog::AnyFile);
        dialog->setAcceptMode(QFileDialog::AcceptSave);
        if (const QUrl proposed = proposedFile(); !proposed.isEmpty())
            dialog->selectFile(proposed.toLocalFile());
        break;
    case Mode::directory:
        dialog->setFileMode(QFileDialog::Directory);
        dialog->setOption(QFileDialog::ShowDirsOnly);
        break;
    }
    if (!m_prompt.nameFilters.isEmpty() && m_mode != Mode::directory)
        dialog->setNameFilters(m_prompt.nameFilters);
    // With `this` as context, the connection ends with the request and the handler cannot run on a
    // destroyed one.
    connect(dialog, &QFileDialog::finished, this, [this, dialog](int result) {
        const QStringList chosen = dialog->selectedFiles();
        if (result == QDialog::Accepted && !chosen.isEmpty())
            accept(QUrl::fromLocalFile(chosen.constFirst()));
        else
            reject();
        // The dialog is still emitting its signal at this point, so it may only be deleted later,
        // from the event loop.
        dialog->deleteLater();
        finish();
    });
    m_dialog = dialog;
    // Over the app's window and modal to it; the desktop's own dialog, where one is used, takes
    // its parent from here too.
    dialog->winId();
    // windowHandle() is null until winId() has created the native window, so that call has to come
    // first.
    if (window && dialog->windowHandle())
        dialog->windowHandle()->setTransientParent(window);
    // open() returns at once; the result arrives through the finished handler above.
    dialog->open();
    markShown();
}

void FileDialogRequest::accept(const QUrl &location)
{
    // A location that is not a local file counts as no choice.
    if (!location.isLocalFile() || location.toLocalFile().isEmpty()) {
        dismiss();
        return;
    }
    // cleanPath() resolves "." and ".." by text alone: "/a/b/../c.md" becomes "/a/c.md".
    answer(QDir::cleanPath(location.toLocalFile()));
}

void FileDialogRequest::reject()
{
    dismiss();
}

} // namespace orvane
