#pragma once

// One block of a note body. What `text` and `indent` hold depends on the type: a heading keeps its
// level (1 to 4) in `indent`, list items their depth (0 to 4); a code block's text is its language
// tag, a line break and the code (joinCode); a task item is a bullet whose text starts with its
// marker ("[ ] ", "[x] ").

#include "core/data/notes/note_block_type.h"

#include <QList>
#include <QString>

#include <optional>

namespace orvane {

/// A task item's check mark and its own text.
struct TaskItem {
    bool checked = false;
    QString text;
};

/// A code block's text taken apart.
struct CodeParts {
    QString body;
    QString lang;
};

/// One block of a note body. Blocks of a stored note carry a UUID; blocks inside a version or an
/// alternate generation carry the empty id.
struct NoteBlock {
    QString id;
    NoteBlockType type = NoteBlockType::paragraph;
    QString text;
    int indent = 0;

    /// The check mark and text of a task item ("[ ]", "[x]" or "[X]", at most one white space,
    /// then the rest of a single-line text); none when `text` is no task item.
    static std::optional<TaskItem> asTask(const QString &text);
    /// `text` as a task item with the given mark (always a lower-case "x" when checked); a text
    /// that is no task item becomes the task's own text whole.
    static QString setTaskChecked(const QString &text, bool checked);
    /// A code block's text split at its first line break into the trimmed language tag and the
    /// body; without a line break the whole text is the body.
    static CodeParts splitCode(const QString &text);
    /// The code block text of a language tag and a body.
    static QString joinCode(const QString &lang, const QString &body);
};

/// A block with a fresh version-4 UUID as its id.
NoteBlock newNoteBlock(NoteBlockType type, const QString &text, int indent = 0);

} // namespace orvane
