#pragma once

// The instruction texts the on-device language model follows: one for outline notes, one for
// prose notes and one for the title-and-bullets summary, each replaceable by the user.

#include <QString>

namespace orvane {

/// The three prompts, in this order.
enum class PromptKind { outline, prose, summary };

/// The prompts in force.
struct PromptSettings {
    /// Structures a transcript as an outline note.
    QString promptOutline;
    /// Rewrites a transcript as a prose note with a title line.
    QString promptProse;
    /// Makes a title and key-point bullets.
    QString promptSummary;

    /// The prompt of `kind`.
    const QString &of(PromptKind kind) const;
    /// A copy with the prompt of `kind` replaced by `text`.
    PromptSettings with(PromptKind kind, const QString &text) const;

    bool operator==(const PromptSettings &) const = default;
};

/// The preference key of a kind's prompt: "prompt_outline", "prompt_prose" or "prompt_summary".
QString promptKey(PromptKind kind);

/// The built-in prompt of a kind.
QString defaultPrompt(PromptKind kind);

/// The three built-in prompts.
PromptSettings defaultPromptSettings();

} // namespace orvane
