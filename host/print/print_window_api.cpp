/*
 * Fills the table of functions through which a print window is driven as a plain QWidget, so its
 * caller needs neither PrintPopup nor the browser's headers.
 */
#include "print/print_window_api.h"

#include "print/print_popup.h"
#include "print/print_web_engine.h"

namespace orvane {

namespace {

// Gives null for a null pointer or another kind of widget, and the entries below then do nothing.
PrintPopup *popupOf(QWidget *window)
{
    return qobject_cast<PrintPopup *>(window);
}

} // namespace

const PrintWindowApi &LinkedPrintWindowApi()
{
    // Static, so the returned reference stays valid after the call.
    static const PrintWindowApi api{
        .prepare = &PreparePrintWebEngine,
        .available = &PrintWebEngineAvailable,
        .create = [](const PrintPopupSpec &spec, QWindow *owner, PrintFinished finished) -> QWidget * {
            // The window has no parent and deletes itself, so the caller must not own it.
            return new PrintPopup(spec, owner, std::move(finished));
        },
        .start =
            [](QWidget *window) {
                if (PrintPopup *popup = popupOf(window))
                    popup->start();
            },
        .bringToFront =
            [](QWidget *window) {
                if (PrintPopup *popup = popupOf(window))
                    popup->bringToFront();
            },
        .endForQuit =
            [](QWidget *window) {
                if (PrintPopup *popup = popupOf(window))
                    popup->endForQuit();
            },
    };
    return api;
}

} // namespace orvane
