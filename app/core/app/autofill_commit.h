#pragma once

// Closes the text-input context before an account form is submitted, so that a password manager
// watching the form sees its final values.

#include <QCoroTask>

namespace orvane {

/// Takes the keyboard focus from the focused control (if any), commits the input method's
/// pending input, then completes 500 ms later. Never throws.
QCoro::Task<void> commitAutofillForSave();

} // namespace orvane
