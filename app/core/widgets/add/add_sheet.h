#pragma once

// The add sheet and its notebook picker on the app-wide UiHost. The library screen, the notebook
// screen and Ctrl+N open the sheet; every new note starts there.
//
//   runDetached(showAddSheet(container, this, {.notebookId = id, .folderId = folder,
//                                              .onNewFolder = [this] { createFolder(); }}));
//
// `opener` is the view that opens the sheet (none: the app's root). The sheet's entries run after
// it has closed, against the opener (AddSheetController).

#include "core/data/notes/notebook.h"
#include "core/widgets/add/add_sheet_controller.h"
#include "core/widgets/prompt_request.h"

#include <QCoroTask>
#include <QObject>
#include <QVariantList>

namespace orvane {

/// Opens the add sheet; completes when it has closed (an entry's action has started then). Nothing
/// happens while there is no UiHost.
QCoro::Task<void> showAddSheet(ProviderContainer &container, QObject *opener = nullptr, AddSheetOptions options = {});

/// The open add sheet as its view (AddSheet.qml) sees it.
class AddSheetRequest : public PromptRequest
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The add sheet is opened through showAddSheet")
    Q_PROPERTY(orvane::AddSheetController *sheet READ sheet CONSTANT)

public:
    AddSheetRequest(ProviderContainer &container, QObject *opener, AddSheetOptions options, QObject *parent = nullptr);

    QUrl view() const override;
    AddSheetController *sheet() const { return m_sheet; }
    /// A back or close request (Escape, a click outside): on the Import page it goes back, on the
    /// first page the sheet closes.
    Q_INVOKABLE void requestClose();

private:
    AddSheetController *m_sheet;
};

/// The open "Add to notebook" dialog as its view (NotebookPicker.qml) sees it.
class NotebookPickerRequest : public PromptRequest
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The notebook picker is opened through showNotebookPicker")
    /// The notebooks, in the list's order: maps of id and name.
    Q_PROPERTY(QVariantList notebooks READ notebooks CONSTANT)

public:
    explicit NotebookPickerRequest(QList<Notebook> notebooks, QObject *parent = nullptr);

    QUrl view() const override;
    QVariantList notebooks() const;
    /// A tap on the notebook `id`: the dialog closes with it.
    Q_INVOKABLE void pick(const QString &id);

private:
    QList<Notebook> m_notebooks;
};

} // namespace orvane
