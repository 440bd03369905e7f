#pragma once

// The print library: liborvane_print.so in the data folder, holding the print window and with it
// Qt WebEngine, so that the browser engine and the libraries it links are mapped when the first
// print window opens instead of when the host starts. The print channel opens it; a program that
// links the print window itself (its tests) hands the channel LinkedPrintWindowApi() instead.
//
// Both sides are built together from this tree, so the table takes Qt types; no exception crosses
// between them.
//
//   const PrintWindowApi *api = ...;      // the library's orvane_print_api()
//   api->prepare();
//   QWidget *window = api->create(spec, owner, finished);
//   api->start(window);

#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

class QWidget;
class QWindow;

namespace orvane {

/// What one print window shows.
struct PrintPopupSpec {
    /// The job folder the page is served from.
    QString folder;
    /// The page's address at the print origin.
    QUrl pageUrl;
    /// The window title: the job name, " – Print".
    QString title;
    /// The app's theme: the window's own background and frame follow it; the page stays light.
    bool dark = false;
};

/// Called once when a print window's print ended: none when it ended well (printed, cancelled
/// or closed), else the failure's code.
using PrintFinished = std::function<void(std::optional<QString>)>;

/// The print window's entries, as the print library hands them out.
struct PrintWindowApi {
    /// Registers the print scheme with the browser engine; before any of its objects exists.
    /// Calling it again does nothing.
    void (*prepare)();
    /// Whether a print window can be made: the scheme is registered and the engine's helper
    /// process is installed.
    bool (*available)();
    /// A new print window (see PrintPopup); it deletes itself once it has gone away.
    QWidget *(*create)(const PrintPopupSpec &spec, QWindow *owner, PrintFinished finished);
    /// Shows `window` over its owner and loads its page.
    void (*start)(QWidget *window);
    /// Brings `window` to the front.
    void (*bringToFront)(QWidget *window);
    /// The application is ending: `window` reports, hides and stops, leaving the browser's
    /// objects to the end of the process.
    void (*endForQuit)(QWidget *window);
};

/// The print window's entries of this program's own copy of it.
const PrintWindowApi &LinkedPrintWindowApi();

/// The print library's file name and its entry.
inline constexpr char kPrintLibraryName[] = "liborvane_print.so";
inline constexpr char kPrintApiEntry[] = "orvane_print_api";

} // namespace orvane

extern "C" {
/// The print library's entry: its table of entries.
typedef const orvane::PrintWindowApi *(*OrvanePrintApi)();
}
