#pragma once

// The add sheet as its view (AddSheet.qml) sees it, and what its entries do. The sheet has two
// pages: the first offers Write, Record, Import and, depending on the screen that opened it, New
// notebook and New folder; Import leads to the second page (audio, video, text file, folder).
// Every entry that makes something first closes the sheet and then works with the screen that
// opened it (the opener): the sheet is gone by then, the opener may be too, and the steps that
// need the opener (the notebook picker, the size question) stop quietly once it has gone.
//
//   AddSheetController sheet(container, opener, {.notebookId = id, .onNewFolder = createFolder},
//                            [](std::function<void()> then) { /* close the view, then run `then` */ });
//   sheet.activate(u"import"_s);     // the second page
//   sheet.requestClose();            // Escape: back to the first page, or false to stay open
//
// The actions are static so that they outlive the sheet; tests call them directly.

#include "core/data/notes/notebook.h"
#include "features/shell/new_note_target.h"
#include "platform/state/provider_container.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

namespace orvane {

/// How a screen opens the add sheet.
struct AddSheetOptions {
    /// The notebook a new note goes to; none (or "all") lets the sheet choose.
    std::optional<QString> notebookId;
    /// The folder a new note goes to, carried over whatever notebook is chosen.
    std::optional<QString> folderId;
    /// Offers "New notebook" when given; runs after the sheet has closed.
    std::function<void()> onNewNotebook;
    /// Offers "New folder" when given; runs after the sheet has closed.
    std::function<void()> onNewFolder;
};

/// The screen that opened the sheet, as the actions see it after the sheet has gone.
struct AddSheetOpener {
    ProviderContainer *container = nullptr;
    /// The opening view; none for the app's root (Ctrl+N), which is always there.
    QPointer<QObject> view;
    bool hasView = false;
    std::optional<QString> notebookId;
    std::optional<QString> folderId;

    /// Whether the opener is still there.
    bool mounted() const { return !hasView || view; }
};

/// Where a new note goes; `ok` false means the user backed out (do nothing).
struct AddTarget {
    std::optional<QString> notebookId;
    bool ok = false;

    bool operator==(const AddTarget &) const = default;
};

/// Asks which of `notebooks` a new note goes to ("Add to notebook"): the chosen id, or none when
/// dismissed. The app asks on the UiHost; tests answer with a script.
using NotebookPicker = std::function<QCoro::Task<std::optional<QString>>(ProviderContainer &, QList<Notebook>)>;

/// The "Add to notebook" dialog on the app-wide UiHost; none when there is no UiHost.
QCoro::Task<std::optional<QString>> showNotebookPicker(ProviderContainer &container, QList<Notebook> notebooks);

/// The picker in use.
inline const auto notebookPickerProvider = Provider<NotebookPicker>(
    QStringLiteral("notebookPicker"), [](Ref &) { return NotebookPicker(&showNotebookPicker); });

class AddSheetController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The add sheet is opened through showAddSheet")
    /// The page on show: 0 the first page, 1 the Import page.
    Q_PROPERTY(int page READ page NOTIFY pageChanged)
    /// The Record entry's subtitle, read once when the sheet opened.
    Q_PROPERTY(QString recordSubtitle READ recordSubtitle CONSTANT)
    /// The first page's entries: maps of key, icon, title, subtitle and chevron.
    Q_PROPERTY(QVariantList topEntries READ topEntries CONSTANT)
    /// The Import page's entries, as above.
    Q_PROPERTY(QVariantList importEntries READ importEntries CONSTANT)
    /// The room the sheet leaves below its entries for the player and capture bars.
    Q_PROPERTY(int bottomInset READ bottomInset CONSTANT)

public:
    enum Page { topPage = 0, importPage = 1 };
    Q_ENUM(Page)

    /// Closes the sheet's view and runs the given step once it has gone.
    using CloseThen = std::function<void(std::function<void()> then)>;

    /// The sheet opened by `opener` (null: the app's root) of `container`.
    AddSheetController(ProviderContainer &container, QObject *opener, AddSheetOptions options, CloseThen close,
                       QObject *parent = nullptr);

    int page() const { return m_page; }
    QString recordSubtitle() const { return m_recordSubtitle; }
    int bottomInset() const { return m_bottomInset; }
    QVariantList topEntries() const;
    QVariantList importEntries() const;

    /// The Import page.
    Q_INVOKABLE void openImport();
    /// Back to the first page.
    Q_INVOKABLE void backToTop();
    /// A back or close request (Escape, a click outside): on the Import page it goes back to the
    /// first page and answers false; on the first page it answers true (the sheet may close).
    Q_INVOKABLE bool requestClose();
    /// A tap on the entry `key` ("write", "record", "import", "newNotebook", "newFolder", "audio",
    /// "video", "text", "folder"). Unknown keys do nothing.
    Q_INVOKABLE void activate(const QString &key);

    // --- The actions, run after the sheet has closed.

    /// The notebook a new note goes to: the given one (unless "all"); else the only notebook, or
    /// none when there is none; else the user's pick, once the opener is still there.
    static QCoro::Task<AddTarget> _resolveTargetNotebook(AddSheetOpener opener);
    /// Write ("/compose") or Record ("/capture") into the resolved notebook, in the layout that
    /// applies.
    static QCoro::Task<void> _create(AddSheetOpener opener, QString route);
    /// Picks an audio file and opens the capture that imports it; with cloud processing on, a
    /// file over the cloud's size limit asks first whether to process it on this device.
    static QCoro::Task<void> _importAudio(AddSheetOpener opener);
    /// Picks a video file and opens the capture that imports its sound.
    static QCoro::Task<void> _importVideo(AddSheetOpener opener);
    /// Picks a Markdown or text file and makes a note of it (in a new "Notes" notebook when there
    /// is no notebook), then opens that note on its own page.
    static QCoro::Task<void> _importFile(AddSheetOpener opener);

Q_SIGNALS:
    void pageChanged();

private:
    void setPage(int page);
    /// Closes the sheet, then runs `action` against the opener.
    void closeThen(std::function<QCoro::Task<void>(AddSheetOpener)> action);

    AddSheetOpener m_opener;
    AddSheetOptions m_options;
    CloseThen m_close;
    QString m_recordSubtitle;
    int m_bottomInset = 0;
    int m_page = topPage;
};

} // namespace orvane
