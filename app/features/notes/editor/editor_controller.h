#pragma once

// The state and the work of one Markdown editor (OrvaneEditor.qml): the title and body texts
// with the body's selection, the baselines that decide whether it is dirty, the images it has
// written but no saved note owns yet (its leases), the drafts that let a rebuilt pane editor come
// back as it was, saving, leaving, and the editor's input: keys, format commands, the body's
// context menu, pasted, picked and dropped images.
//
//   EditorController { id: vm; noteId: editor.noteId; inPane: editor.inPane
//                      bodyFocused: body.activeFocus }
//   Component.onCompleted: vm.start()
//   TextArea { id: body; onTextChanged: vm.bodyEdited(text, selectionStart, selectionEnd) }
//   Connections { target: vm; function onBodyReplaced(text, start, end) { ... } }
//
// The fields are the views' own: they report each change (titleEdited, bodyEdited), and the
// controller sends its changes back as a whole text (loading, a draft) or as one replacement
// (formatting, an image token, the canonical body), which the view applies as one undo step.
//
// It writes the store only when the user saves. In the pane every change is mirrored into the
// draft store and the pane's unsaved flag; as a page it navigates by itself after saving or
// leaving and refuses the router's back until the user agrees to lose changes. Steps after each
// wait stop when the editor has gone.

#include "core/data/attachments/staged_attachment.h"
#include "core/media/image_pipeline.h"
#include "core/text/markdown_format.h"
#include "features/notes/editor/editor_text.h"
#include "platform/state/provider_container.h"
#include "platform/time/timers.h"

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QQuickItem>
#include <QQuickTextDocument>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>
#include <vector>

namespace orvane {

class EditorDirtyController;
class EditorDraftController;
class OpenEditorsController;

class EditorController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    /// The note to edit (a text), or nothing for a new note. Fixed before start().
    Q_PROPERTY(QVariant noteId READ noteIdArgument WRITE setNoteIdArgument NOTIFY configChanged)
    /// Where a new note goes: a notebook id, or nothing / "all" for the first notebook.
    Q_PROPERTY(QVariant notebookId READ notebookIdArgument WRITE setNotebookIdArgument NOTIFY configChanged)
    /// The folder of a new note inside that notebook, or nothing.
    Q_PROPERTY(QVariant folderId READ folderIdArgument WRITE setFolderIdArgument NOTIFY configChanged)
    /// Shown inside the reading pane instead of as a page.
    Q_PROPERTY(bool inPane READ inPane WRITE setInPane NOTIFY configChanged)
    /// The note is still being read.
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
    /// A save runs; "Save" is disabled.
    Q_PROPERTY(bool saving READ saving NOTIFY savingChanged)
    /// The title or the body differs from what was last loaded or saved.
    Q_PROPERTY(bool dirty READ isDirty NOTIFY dirtyChanged)
    /// An image is being added.
    Q_PROPERTY(bool addingImage READ addingImage NOTIFY addingImageChanged)
    /// A file drag is over the body; set by the view's drop area.
    Q_PROPERTY(bool dropHover READ dropHover WRITE setDropHover NOTIFY dropHoverChanged)
    /// The last answer of the clipboard probe.
    Q_PROPERTY(bool clipboardHasImage READ clipboardHasImage NOTIFY clipboardHasImageChanged)
    /// The body field has the keyboard focus; bound by the view. The format bar shows meanwhile.
    Q_PROPERTY(bool bodyFocused READ bodyFocused WRITE setBodyFocused NOTIFY bodyFocusedChanged)
    /// The width the editor has for its column; bound by the view.
    Q_PROPERTY(double availableWidth READ availableWidth WRITE setAvailableWidth NOTIFY columnWidthChanged)
    /// The column's width: the reading measure of the layout, within the available width.
    Q_PROPERTY(double columnWidth READ columnWidth NOTIFY columnWidthChanged)
    /// The room under the format bar for the bars floating over the bottom edge.
    Q_PROPERTY(int bottomInset READ bottomInset NOTIFY bottomInsetChanged)

public:
    /// Which field a key press or command is for.
    enum class Field { NoField, Title, Body };
    Q_ENUM(Field)
    /// What the view still has to do with a key press after handleKey.
    enum class KeyOutcome {
        /// Not the editor's: the field or the window handles it.
        Ignored,
        /// Done.
        Handled,
        /// The field's own text paste.
        PasteText,
        /// The field's redo.
        Redo,
    };
    Q_ENUM(KeyOutcome)

    /// Prepares an image's bytes; ImagePipeline::prepare unless a test holds it back.
    using PrepareImage = std::function<QCoro::Task<PreparedImage>(QByteArray)>;

    static constexpr std::chrono::milliseconds kBusyToastDelay{300};

    explicit EditorController(QObject *parent = nullptr);
    /// Ends the editor: one turn later the pane's unsaved flag clears (pane) and the count of
    /// open editors falls. The draft and the leases stay for the next editor of the same key.
    ~EditorController() override;

    /// Starts with the engine's state container; the view calls it once it is complete.
    Q_INVOKABLE void start();
    /// Starts with `container`, which must outlive this; the closing steps are posted to
    /// `laterContext` (the application when none).
    void start(ProviderContainer &container, QObject *laterContext = nullptr);

    QVariant noteIdArgument() const;
    void setNoteIdArgument(const QVariant &noteId);
    QVariant notebookIdArgument() const;
    void setNotebookIdArgument(const QVariant &notebookId);
    QVariant folderIdArgument() const;
    void setFolderIdArgument(const QVariant &folderId);
    bool inPane() const { return m_inPane; }
    void setInPane(bool inPane);
    bool loading() const { return m_loading; }
    bool saving() const { return m_saving; }
    bool isDirty() const { return m_title != m_savedTitle || m_body != m_savedBody; }
    bool addingImage() const { return m_addingImage; }
    bool dropHover() const { return m_dropHover; }
    void setDropHover(bool hover);
    bool clipboardHasImage() const { return m_clipboardHasImage; }
    bool bodyFocused() const { return m_bodyFocused; }
    void setBodyFocused(bool focused);
    double availableWidth() const { return m_availableWidth; }
    void setAvailableWidth(double width);
    double columnWidth() const;
    int bottomInset() const { return m_bottomInset; }

    /// The title field changed.
    Q_INVOKABLE void titleEdited(const QString &text);
    /// The body field's text or selection changed.
    Q_INVOKABLE void bodyEdited(const QString &text, int selectionStart, int selectionEnd);
    /// Applies one replacement to a field's document as a single undo step.
    Q_INVOKABLE void applyReplacement(QQuickTextDocument *document, int start, int end, const QString &text) const;

    /// "Save": saves and closes.
    Q_INVOKABLE void save();
    /// The page's back icon.
    Q_INVOKABLE void back();
    /// The pane's close icon.
    Q_INVOKABLE void cancel();
    /// A key press inside the editor while `field` has the focus.
    Q_INVOKABLE orvane::EditorController::KeyOutcome handleKey(int key, int modifiers, orvane::EditorController::Field field,
                                                                bool autoRepeat = false);
    /// A format command of the format bar (a MarkdownFormat value).
    Q_INVOKABLE void applyFormat(int format);
    /// The format bar's image button: an image from the file picker.
    Q_INVOKABLE void insertImage();
    /// Opens the formatting help.
    Q_INVOKABLE void showFormattingHelp();
    /// Ctrl+V in the body: true when the view should paste the clipboard's text itself; otherwise
    /// the clipboard's image (if any) is being added.
    Q_INVOKABLE bool pasteIntoBody();
    /// The body's context menu at `position` (window coordinates) for the field's current state.
    Q_INVOKABLE void openBodyMenu(QQuickItem *anchor, QPointF position, bool canPaste);
    /// Files dropped on the body, in drop order.
    Q_INVOKABLE void dropUrls(const QList<QUrl> &urls);
    /// Asks whether the clipboard holds an image.
    Q_INVOKABLE void probeClipboard();

    // ---- For C++ callers and tests ----

    QString titleText() const { return m_title; }
    QString bodyText() const { return m_body; }
    FieldSelection bodySelection() const { return m_selection; }
    /// The note being edited now (set when a keyboard save in a page created it).
    std::optional<QString> currentNoteId() const { return m_currentNoteId; }
    bool createdHere() const { return m_createdHere; }
    const QList<StagedAttachment> &leases() const { return m_leases; }
    /// The key of this editor's draft: the note id, or the compose key of notebook and folder.
    QString draftKey() const;
    void setImagePreparer(PrepareImage prepare) { m_prepare = std::move(prepare); }

    /// Saves the title and body: with `close`, "Save"; without, the keyboard save.
    QCoro::Task<void> saveNow(bool close);
    /// Whether the editor may be left: clean, or the user agreed to discard the changes.
    QCoro::Task<bool> maybeDiscard();
    QCoro::Task<void> handleBack();
    QCoro::Task<void> handleCancel();
    /// Gives up the editor's images: a running insertion throws its file away, written ones are
    /// deleted.
    void discardLeases();
    /// Prepares, writes and inserts one image.
    QCoro::Task<void> insertImageBytes(QByteArray bytes);
    /// Inserts the images among `paths`, one after the other.
    QCoro::Task<void> handleDrop(QStringList paths);
    QCoro::Task<void> pasteClipboardImage();
    /// Runs the body's context-menu entry `item`.
    void runBodyMenuItem(BodyMenuItem item);

Q_SIGNALS:
    void configChanged();
    void loadingChanged();
    void savingChanged();
    void dirtyChanged();
    void addingImageChanged();
    void dropHoverChanged();
    void clipboardHasImageChanged();
    void bodyFocusedChanged();
    void columnWidthChanged();
    void bottomInsetChanged();
    /// The title field gets `text` (loading, a draft).
    void titleReplaced(const QString &text);
    /// The body field gets `text` and the selection (loading, a draft).
    void bodyReplaced(const QString &text, int selectionStart, int selectionEnd);
    /// The body field replaces [start, end) with `text` as one undo step, then selects.
    void bodyReplacementRequested(int start, int end, const QString &text, int selectionStart, int selectionEnd);
    /// The body field takes the focus.
    void focusBodyRequested();
    /// The body field runs its own "cut", "copy", "paste" or "selectAll".
    void bodyCommandRequested(const QString &command);
    /// In the pane: saved and closed; `noteId` is the note the save created, else nothing.
    void savedInPane(const QVariant &noteId);
    /// In the pane: closed without saving.
    void cancelledInPane();
    /// In the pane: a keyboard save created note `noteId`; its editor takes over.
    void createdInPane(const QString &noteId);

private:
    QCoro::Task<void> load();
    bool restoreDraft();
    /// Puts texts into the fields without mirroring them into the draft.
    void setFields(const QString &title, const QString &body, FieldSelection selection);
    /// Replaces the body by `text` with one replacement, selecting `selection`.
    void replaceBody(const QString &text, FieldSelection selection);
    void fieldsChanged(bool dirtyBefore);
    void syncDirty();
    void syncDraft();
    void setSaving(bool saving);
    void setAddingImage(bool adding);
    void setClipboardHasImage(bool hasImage);
    void setLoading(bool loading);
    void adoptCanonicalBody(const QString &before, const QString &canonical);
    void afterKeyboardSave();
    QCoro::Task<void> probeClipboardTask();
    QCoro::Task<void> pickImage();
    QCoro::Task<void> pasteFromClipboard();
    QCoro::Task<void> showBodyMenu(QPointer<QQuickItem> anchor, QPointF position, bool canPaste);
    /// Logs an image failure and shows its toast.
    void imageFailed(const QString &prefix, const std::exception_ptr &error);
    void later(std::function<void()> work);

    ProviderContainer *m_container = nullptr;
    QPointer<QObject> m_laterContext;
    // Configuration, fixed once started.
    std::optional<QString> m_noteId;
    std::optional<QString> m_notebookId;
    std::optional<QString> m_folderId;
    bool m_inPane = false;

    EditorDirtyController *m_dirtyCtrl = nullptr;
    OpenEditorsController *m_openCtrl = nullptr;
    EditorDraftController *m_draftCtrl = nullptr;

    QString m_title;
    QString m_body;
    FieldSelection m_selection;
    QString m_savedTitle;
    QString m_savedBody;
    bool m_loading = false;
    bool m_saving = false;
    std::optional<QString> m_currentNoteId;
    bool m_createdHere = false;
    bool m_restoring = false;
    /// The view is applying a change the controller asked for; its reports are echoes.
    bool m_applying = false;
    bool m_leaving = false;
    QList<StagedAttachment> m_leases;
    int m_imageGen = 0;
    bool m_addingImage = false;
    bool m_dropHover = false;
    bool m_clipboardHasImage = false;
    bool m_bodyFocused = false;
    double m_availableWidth = 0;
    bool m_expanded = false;
    int m_bottomInset = 0;
    PrepareImage m_prepare;
    std::vector<Subscription> m_subscriptions;
};

} // namespace orvane
