#pragma once

// The small shared state behind the two-pane layout, kept in memory for the run: which note is
// selected and how the right pane shows it, the new note being written in the pane, the settings
// screens stacked in the pane, the in-pane editor's unsaved flag and drafts, how many editors are
// open, and the order in which the arrow keys step through notes.
//
//   container.notifier(selectedNoteProvider).setState(noteId);
//   container.notifier(settingsPaneProvider).push(SettingsPane::trash);
//   const QStringList order = container.read(noteNavOrderProvider);
//
// Screens change it only through the navigation actions (navigation_actions.h), the shell, the
// reading host and the editor; lists are never changed in place, each change publishes a new
// value.

#include "core/data/attachments/staged_attachment.h"
#include "platform/state/provider_container.h"
#include "platform/text/enum_names.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>

namespace orvane {

/// How the right pane shows the selected note.
enum class PaneMode { read, edit, versionHistory };

template<>
struct EnumNames<PaneMode> {
    static constexpr std::array entries{EnumEntry{PaneMode::read, u"read"}, EnumEntry{PaneMode::edit, u"edit"},
                                        EnumEntry{PaneMode::versionHistory, u"versionHistory"}};
};

/// The settings screens the right pane can stack.
enum class SettingsPane { general, account, ai, capture, feedback, about, changePassword, prompts, trash };

template<>
struct EnumNames<SettingsPane> {
    static constexpr std::array entries{
        EnumEntry{SettingsPane::general, u"general"},
        EnumEntry{SettingsPane::account, u"account"},
        EnumEntry{SettingsPane::ai, u"ai"},
        EnumEntry{SettingsPane::capture, u"capture"},
        EnumEntry{SettingsPane::feedback, u"feedback"},
        EnumEntry{SettingsPane::about, u"about"},
        EnumEntry{SettingsPane::changePassword, u"changePassword"},
        EnumEntry{SettingsPane::prompts, u"prompts"},
        EnumEntry{SettingsPane::trash, u"trash"},
    };
};

/// An unsaved new note being written in the right pane, into this notebook and folder.
struct ComposeTarget {
    std::optional<QString> folderId;
    std::optional<QString> notebookId;

    bool operator==(const ComposeTarget &) const = default;
};

/// The body's selection or caret in an editor draft, in UTF-16 units.
struct DraftSelection {
    int start = 0;
    int end = 0;

    bool operator==(const DraftSelection &) const = default;
};

/// What an in-pane editor had on screen, kept so that an editor built again comes back with it.
struct EditorDraft {
    /// The attachment files the editor staged (its leases).
    QList<StagedAttachment> attachments;
    QString body;
    DraftSelection selection;
    QString title;

    bool operator==(const EditorDraft &) const = default;
};

/// Drafts by draft key: a note id, or composeDraftKey() of a new note.
using EditorDrafts = QMap<QString, EditorDraft>;

/// The selected note of the two-pane layout; assigned directly.
class SelectedNoteController : public Notifier<std::optional<QString>>
{
public:
    std::optional<QString> build(Ref &) override { return std::nullopt; }
};

/// How the right pane shows the selected note; assigned directly.
class PaneModeController : public Notifier<PaneMode>
{
public:
    PaneMode build(Ref &) override { return PaneMode::read; }
};

/// The new note being written in the right pane.
class ComposeTargetController : public Notifier<std::optional<ComposeTarget>>
{
public:
    std::optional<ComposeTarget> build(Ref &) override { return std::nullopt; }
    /// No new note in the pane.
    void clear() { setState(std::nullopt); }
};

/// Whether the in-pane editor has unsaved changes; assigned directly by that editor.
class EditorDirtyController : public Notifier<bool>
{
public:
    bool build(Ref &) override { return false; }
};

/// The in-pane editors' drafts.
class EditorDraftController : public Notifier<EditorDrafts>
{
public:
    EditorDrafts build(Ref &) override { return {}; }
    /// Stores `draft` under `key`, replacing an older draft of that key.
    void put(const QString &key, EditorDraft draft);
    /// Drops the draft of `key`; publishes nothing when there is none.
    void clear(const QString &key);
};

/// How many editors (in the pane or full-window) are open.
class OpenEditorsController : public Notifier<int>
{
public:
    int build(Ref &) override { return 0; }
    /// An editor has opened.
    void entered() { setState(state() + 1); }
    /// An editor has closed; the count never goes below 0.
    void exited() { setState(state() > 0 ? state() - 1 : 0); }
};

/// The ids of the notes of the list a note was opened from, in the list's order; assigned directly.
class NoteNavOrderController : public Notifier<QStringList>
{
public:
    QStringList build(Ref &) override { return {}; }
};

/// The settings screens stacked in the right pane, the top one last.
class SettingsPaneController : public Notifier<QList<SettingsPane>>
{
public:
    QList<SettingsPane> build(Ref &) override { return {}; }
    /// The stack becomes exactly `pane`.
    void open(SettingsPane pane) { setState({pane}); }
    /// Puts `pane` on top of the stack.
    void push(SettingsPane pane);
    /// Takes the top pane off; nothing when the stack is empty.
    void pop();
    /// Empties the stack.
    void clear();
};

inline const auto selectedNoteProvider = NotifierProvider<SelectedNoteController>(QStringLiteral("selectedNote"));
inline const auto paneModeProvider = NotifierProvider<PaneModeController>(QStringLiteral("paneMode"));
inline const auto composeTargetProvider = NotifierProvider<ComposeTargetController>(QStringLiteral("composeTarget"));
inline const auto editorDirtyProvider = NotifierProvider<EditorDirtyController>(QStringLiteral("editorDirty"));
inline const auto editorDraftProvider = NotifierProvider<EditorDraftController>(QStringLiteral("editorDraft"));
inline const auto openEditorsProvider = NotifierProvider<OpenEditorsController>(QStringLiteral("openEditors"));
inline const auto noteNavOrderProvider = NotifierProvider<NoteNavOrderController>(QStringLiteral("noteNavOrder"));
inline const auto settingsPaneProvider = NotifierProvider<SettingsPaneController>(QStringLiteral("settingsPane"));

/// The draft key of a new note in the pane: "compose:", the notebook id, "/", the folder id (an
/// empty text for each that is missing).
QString composeDraftKey(const std::optional<QString> &folderId = std::nullopt,
                        const std::optional<QString> &notebookId = std::nullopt);
/// The draft key of the new note `target`.
QString composeDraftKey(const ComposeTarget &target);

/// Drops the in-pane editor's unsaved work: the draft of the compose target (or, without one, of
/// the selected note) and the attachment files it staged, then the unsaved flag.
void discardPaneEditorSession(ProviderContainer &container);

} // namespace orvane
