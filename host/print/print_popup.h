#pragma once

// One print window: a top-level window owned by the main window that loads the job's page in a
// private browser profile, opens the print dialog when the page posts "ready", prints, and reports
// the end once ("done", or the first failure's code). After that it hides and goes away 10 s later;
// a new print may start meanwhile.
//
//   auto *popup = new PrintPopup(spec, owner, [reply](std::optional<QString> failure) { ... });
//   popup->start();
//
// It deletes itself; whoever keeps it holds a QPointer.

#include "print/print_window_api.h"

#include <QJsonValue>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QPrinter;
class QWebChannel;
class QWebEngineProfile;
class QWebEngineView;
class QWindow;

namespace orvane {

class PrintBridge;
class PrintSchemeHandler;
class PrintWebPage;

class PrintPopup : public QWidget
{
    Q_OBJECT
public:
    enum class State { settingUp, loading, printing, closing };

    /// How long the page may take to post "ready".
    static constexpr std::chrono::milliseconds kLoadLimit{15000};
    /// How long the window stays (hidden) after it reported.
    static constexpr std::chrono::milliseconds kCloseDelay{10000};
    /// The window's size where the screen has room for it.
    static constexpr QSize kSize{1000, 780};

    /// Shorter waits for tests; zero restores the defaults above.
    static void setTimingsForTesting(std::chrono::milliseconds loadLimit, std::chrono::milliseconds closeDelay);

    /// `finished` is called exactly once: with none when the print ended (printed, cancelled or
    /// the window closed), else with the failure's code ("load_failed").
    PrintPopup(PrintPopupSpec spec, QWindow *owner, std::function<void(std::optional<QString>)> finished);
    ~PrintPopup() override;

    /// Shows the window centred over its owner and loads the page.
    void start();
    /// The application is ending: reports (as a closed window would), hides and stops every
    /// timer, but leaves the browser objects to the end of the process.
    void endForQuit();
    /// Brings the window to the front (a second print was asked for while this one is open).
    void bringToFront();

    State state() const { return m_state; }
    /// Whether the end has been reported.
    bool reported() const { return !m_finished; }
    /// The page, for tests that act as the page would.
    PrintWebPage *page() const { return m_page; }

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void placeOverOwner();
    void onMessage(const QJsonValue &message);
    void onDialogClosed(bool accepted);
    void onPrinted(bool ok);
    /// Keeps the first failure; later ones change nothing.
    void record(const QString &code);
    /// Records `code` and closes the window.
    void fail(const QString &code);
    /// Reports the end once.
    void report();
    /// Reports, hides and starts the close delay.
    void finishAndHide();
    /// Goes away now, or as soon as a print in progress has finished with its printer.
    void closeDown();

    PrintPopupSpec m_spec;
    QPointer<QWindow> m_owner;
    std::function<void(std::optional<QString>)> m_finished;
    std::optional<QString> m_error;
    State m_state = State::settingUp;
    QWebEngineProfile *m_profile = nullptr;
    PrintSchemeHandler *m_handler = nullptr;
    QWebChannel *m_channel = nullptr;
    PrintBridge *m_bridge = nullptr;
    QWebEngineView *m_view = nullptr;
    PrintWebPage *m_page = nullptr;
    // Lives until the engine has finished printing with it.
    std::unique_ptr<QPrinter> m_printer;
    bool m_printingNow = false;
    bool m_closeWhenPrinted = false;
    QTimer m_loadLimit;
    QTimer m_closeDelay;
};

} // namespace orvane
