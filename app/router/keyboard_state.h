#pragma once

// What the keyboard does now, for key handlers that must stay out of the way of text editing and
// of chords: whether a modifier is held, and whether the keyboard focus is in editable text.

#include <QKeySequence>

namespace orvane {

/// The chord Ctrl + `key` (Shift, Alt and Meta not held).
QKeySequence primaryChord(Qt::Key key);

/// Whether Ctrl, Shift, Alt or Meta is held, as the keyboard reports it now.
bool anyModifierPressed();

/// Whether the keyboard focus lies in a text field or text area that takes typing.
bool focusIsInEditable();

} // namespace orvane
