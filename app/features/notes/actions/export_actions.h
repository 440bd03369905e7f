#pragma once

// What the user sees of an export: the dialog, the question about missing images, the folder or
// save dialog, and one toast for every outcome. The notes are read through the repository, the
// files worked out by the export tree and written by the export writer on a worker.
//
//   runDetached(showNotebookExportSheet(container, notebookId));      // from a notebook menu
//   runDetached(exportNotebooksAsArchive(container, {notebook}));      // straight to the archive
//
// Each archive is built in a folder of its own under the private temporary folder, so two
// exports never share a file, and that folder goes away however the export ends.

#include "core/data/notes/folder.h"
#include "core/data/notes/notebook.h"
#include "core/export/export_tree.h"
#include "core/widgets/prompt_request.h"
#include "features/notes/actions/export_dialog_model.h"
#include "features/notes/actions/export_hooks.h"

#include <QCoroTask>
#include <QList>

#include <functional>
#include <memory>
#include <optional>

namespace orvane {

class NoteRepository;

/// The archive's name when notebooks are exported.
inline const QString kNotebooksArchiveName = QStringLiteral("orvane-notebooks.zip");

/// The collections of an export and how many images they cannot include.
struct PreparedExport {
    QList<ExportCollection> collections;
    int missing = 0;
};

/// The files of one notebook, and its missing-image count (in `missing`; the name is not set).
QCoro::Task<PreparedExport> _collectNotebook(NoteRepository &repository, QString notebookId);
/// One collection per notebook, named after it.
QCoro::Task<PreparedExport> _collectNotebooks(ProviderContainer &container, QList<Notebook> notebooks);
/// One collection of the folder and everything inside it, named after the folder.
QCoro::Task<PreparedExport> _collectFolder(ProviderContainer &container, Folder folder);

/// Collects behind "Preparing export…" and asks about missing images; none when the user backed
/// out or collecting failed (then a toast says why).
QCoro::Task<std::optional<QList<ExportCollection>>>
_prepareExport(ProviderContainer &container, std::function<QCoro::Task<PreparedExport>()> collect);

/// Asks for a folder and writes the collections into it; `emptyText` is the toast when there was
/// no note to write.
QCoro::Task<void> _writeToDirectory(ProviderContainer &container, QList<ExportCollection> collections, QString emptyText);

/// Builds the archive, asks where to save it (proposing `suggestedName`) and copies it there.
QCoro::Task<void> _writeArchive(ProviderContainer &container, QList<ExportCollection> collections, QString emptyText,
                                QString suggestedName = kNotebooksArchiveName);

/// Prepares `notebooks`, then writes them into a folder the user picks.
QCoro::Task<void> exportNotebooksToDirectory(ProviderContainer &container, QList<Notebook> notebooks);
/// Prepares `notebooks`, then saves them as one archive.
QCoro::Task<void> exportNotebooksAsArchive(ProviderContainer &container, QList<Notebook> notebooks);

/// What the export dialog closed with.
struct ExportChoice {
    bool archive = false;
    /// The ticked notebooks in list order; empty in the folder dialog.
    QList<Notebook> picks;
};

/// The open export dialog as its view (ExportDialog.qml) sees it.
class ExportDialogRequest : public PromptRequest
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The export dialog is opened by the export actions")
    Q_PROPERTY(orvane::ExportDialogModel *model READ model CONSTANT)

public:
    /// Takes `model`; its choice lands in `choice` when the user exports.
    ExportDialogRequest(ExportDialogModel *model, std::shared_ptr<ExportChoice> choice, QObject *parent = nullptr);

    QUrl view() const override;
    ExportDialogModel *model() const { return m_model; }

private:
    ExportDialogModel *m_model;
};

/// Shows the dialog of `model` (taken over); the choice, or none when dismissed or with no UiHost.
QCoro::Task<std::optional<ExportChoice>> showExportDialog(ExportDialogModel *model);

} // namespace orvane
