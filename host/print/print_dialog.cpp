/*
 * Holds the replaceable hook for the print dialog and its default.
 */
#include "print/print_dialog.h"

#include <QPrintDialog>
#include <QPrinter>
#include <QWidget>

namespace orvane {

PrintDialogRunner &PrintDialog()
{
    static PrintDialogRunner runner = &ShowSystemPrintDialog;
    return runner;
}

void ShowSystemPrintDialog(QWidget *parent, QPrinter *printer, std::function<void(bool)> done)
{
    // open returns at once, so the dialog lives on the heap and deletes itself when closed.
    auto *dialog = new QPrintDialog(printer, parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    // finished is emitted for accepting and rejecting alike, so cancelling also reaches done.
    QObject::connect(dialog, &QDialog::finished, dialog,
                     [done = std::move(done)](int result) { done(result == QDialog::Accepted); });
    dialog->open();
}

} // namespace orvane
