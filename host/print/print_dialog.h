#pragma once

// The question before printing: which printer, which pages. The print window asks through this
// hook so that tests can answer for the user (with a PDF file as the printer).

#include <functional>

class QPrinter;
class QWidget;

namespace orvane {

/// Shows the print dialog for `printer` over `parent` without blocking, then calls `done` once:
/// true to print with the printer as the user set it up, false when the user cancelled.
using PrintDialogRunner = std::function<void(QWidget *parent, QPrinter *printer, std::function<void(bool)> done)>;

/// The runner the print window uses: the system's print dialog unless replaced.
PrintDialogRunner &PrintDialog();

/// The system's print dialog, window-modal over `parent`.
void ShowSystemPrintDialog(QWidget *parent, QPrinter *printer, std::function<void(bool)> done);

} // namespace orvane
