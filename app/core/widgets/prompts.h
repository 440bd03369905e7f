#pragma once

// The modal questions and pickers that controllers and view models open: confirm, info and name
// dialogs, sheet menus, side flyouts and file dialogs. Code asks through `promptsProvider`, so
// that tests answer with scripted replies (FakePrompts); in the app the answers come from the
// views of the one UiHost that the frame mounts over everything (HostedPrompts). While no
// UiHost exists every question is answered as dismissed.
//
//   auto prompts = ref.read(promptsProvider);
//   auto asking = prompts->confirm({.message = text, .confirmLabel = QStringLiteral("Delete"),
//                                   .title = QStringLiteral("Delete notebook?")});
//   if (co_await asking == true) ...
//
//   auto menu = prompts->sheetMenu({.items = {{.icon = u"pen"_s, .label = u"Rename"_s, .onTap = rename},
//                                             {.icon = u"trash"_s, .label = u"Delete"_s, .onTap = remove,
//                                              .destructive = true}},
//                                   .anchor = button});     // the QQuickItem QML passed in
//   co_await menu;                                          // the chosen action has started

#include "platform/state/provider_container.h"

#include <QCoroTask>
#include <QList>
#include <QPointF>
#include <QPointer>
#include <QQuickItem>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>

namespace orvane {

/// A yes-or-no question before an action.
struct ConfirmPrompt {
    QString message;
    QString confirmLabel;
    QString title;
    QString cancelLabel = QStringLiteral("Cancel");
    /// The confirm button in the destructive colour; on unless the caller turns it off.
    bool destructive = true;
};

/// An explanation with a single "OK".
struct InfoPrompt {
    QString message;
    QString title;
};

/// One line of text (a notebook, folder or note name).
struct NamePrompt {
    QString hint;
    QString title;
    QString confirmLabel = QStringLiteral("Save");
    std::optional<QString> initial;
};

/// One entry of a sheet menu.
struct SheetMenuItem {
    /// The name of an icon of the icon set, or empty for none.
    QString icon;
    QString label;
    /// Runs after the menu has closed.
    std::function<void()> onTap;
    bool destructive = false;
    bool selected = false;
    /// A small icon at the end in place of the selection mark, or empty.
    QString trailingIcon;
    std::optional<QString> subtitle;
};

/// A popup menu next to the control or row that asked for it, or at the pointer.
struct SheetMenuPrompt {
    QList<SheetMenuItem> items;
    /// The control or row the menu belongs to.
    QPointer<QQuickItem> anchor;
    /// Where the user right-clicked, in window coordinates; wins over the anchor.
    std::optional<QPointF> position;
};

/// A full-height panel sliding in from the right. Its body, header actions and footer are QML
/// views; once made, each gets the entries of `properties` that it declares (plain properties,
/// not required ones), and a view that declares `flyout` gets the open flyout there and may
/// close it with a value (`flyout.close(value)`).
struct SideFlyoutPrompt {
    /// Upper-case, as callers give it ("CAPTURE STATS").
    QString title;
    /// The view of the body, and its initial properties.
    QUrl body;
    QVariantMap properties;
    /// Optional: the views in the header after the title (a copy button …).
    QUrl actions;
    /// Optional: a view at the bottom of the panel.
    QUrl footer;
};

enum class FileDialogKind { openFile, saveFile, directory };

/// A file or folder picker.
struct FileDialogPrompt {
    FileDialogKind kind = FileDialogKind::openFile;
    QString title;
    /// Filters such as "Audio (*.m4a *.wav)".
    QStringList nameFilters;
    /// The proposed file name of a save dialog.
    QString suggestedName;
};

class Prompts
{
public:
    virtual ~Prompts() = default;

    /// True for the confirm button, false for cancel, nothing when dismissed. Callers read
    /// anything but true as "no".
    virtual QCoro::Task<std::optional<bool>> confirm(ConfirmPrompt prompt) = 0;
    /// Completes when the dialog closes.
    virtual QCoro::Task<void> info(InfoPrompt prompt) = 0;
    /// The entered text, trimmed and never empty, or nothing when cancelled.
    virtual QCoro::Task<std::optional<QString>> name(NamePrompt prompt) = 0;
    /// Completes once the menu has closed and the chosen entry's action, if any, has started.
    virtual QCoro::Task<void> sheetMenu(SheetMenuPrompt prompt) = 0;
    /// The value the flyout was closed with (none by its close button).
    virtual QCoro::Task<QVariant> sideFlyout(SideFlyoutPrompt prompt) = 0;
    /// The chosen path, or nothing when cancelled.
    virtual QCoro::Task<std::optional<QString>> fileDialog(FileDialogPrompt prompt) = 0;
};

/// The prompts answered by the views of the app-wide UiHost (hosted_prompts.h).
std::shared_ptr<Prompts> makeHostedPrompts();

inline const auto promptsProvider = Provider<std::shared_ptr<Prompts>>(
    QStringLiteral("prompts"), [](Ref &) -> std::shared_ptr<Prompts> { return makeHostedPrompts(); });

} // namespace orvane
