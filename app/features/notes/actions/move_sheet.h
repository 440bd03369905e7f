#pragma once

// The move dialog and its three openers: a note into a notebook or folder, a folder to another
// parent or notebook (or into a notebook of its own), and a notebook into a folder of another
// notebook. The dialog shows on the app-wide UiHost; after a successful action it closes and a
// toast confirms it.
//
//   auto moving = showMoveSheet(container, note);
//   if (co_await moving == true) ...                          // moved; none when dismissed
//   auto moved = showFolderMoveSheet(container, folder, this); // this: the asking view model
//
// Failures of the store stop the action before its refresh and toast; the dialog then stays
// open and a toast tells why.

#include "core/data/notes/folder.h"
#include "core/data/notes/note.h"
#include "core/data/notes/notebook.h"
#include "core/widgets/prompt_request.h"
#include "features/notes/actions/move_sheet_model.h"

#include <QCoroTask>
#include <QObject>

#include <optional>

namespace orvane {

/// Opens the move dialog; true after a successful action, none when the user dismissed it (or
/// there is no UiHost to show it on).
QCoro::Task<std::optional<bool>> showMoveSheetDialog(ProviderContainer &container, MoveSheetOptions options);

/// Moves a note: "MOVE TO NOTEBOOK", the note's place marked; a pick moves the note there,
/// refreshes the note data and shows "Note moved".
QCoro::Task<std::optional<bool>> showMoveSheet(ProviderContainer &container, Note note);

/// Moves a folder: "MOVE FOLDER", its parent marked, its own subtree left out, "New notebook"
/// first. True only when a move or conversion was done; false without a dialog when `view`
/// (the asking view, if any) is gone once the folders are read.
QCoro::Task<bool> showFolderMoveSheet(ProviderContainer &container, Folder folder, QObject *view = nullptr);

/// Turns a notebook into a folder of another notebook: "MOVE TO FOLDER", the notebook itself left
/// out. True when it was moved; from the notebook's own screen (`fromNotebookScreen`) the app
/// then goes to the library, since that notebook is gone.
QCoro::Task<bool> showNotebookMoveSheet(ProviderContainer &container, Notebook notebook,
                                        bool fromNotebookScreen = false);

/// The open move dialog as its view (MoveSheet.qml) sees it.
class MoveSheetRequest : public PromptRequest
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The move dialog is opened through showMoveSheetDialog")
    Q_PROPERTY(orvane::MoveSheetModel *model READ model CONSTANT)

public:
    MoveSheetRequest(ProviderContainer &container, MoveSheetOptions options, QObject *parent = nullptr);

    QUrl view() const override;
    MoveSheetModel *model() const { return m_model; }

private:
    MoveSheetModel *m_model;
};

} // namespace orvane
