/*
 * Runs one print job in a window of its own, from loading the page to deleting itself. start
 * begins the load and its time limit; the page's "ready" message opens the print dialog, and the
 * answer either prints or ends the job. The result goes out through report, which empties
 * m_finished, so later endings report nothing. After a normal end the window hides and waits for
 * the close timer, while failures and closing go straight to closeDown. m_state and m_printingNow
 * decide which late signals still count.
 */
#include "print/print_popup.h"

#include "core/print/print_origin.h"
#include "print/print_bridge.h"
#include "print/print_dialog.h"
#include "print/print_scheme_handler.h"
#include "print/print_web_page.h"
#include "window/title_bar_theme.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPrinter>
#include <QScreen>
#include <QVBoxLayout>
#include <QWebChannel>
#include <QWebEngineLoadingInfo>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineView>
#include <QWindow>

#include <algorithm>

namespace orvane {

namespace {

const QColor kDarkBackground(32, 32, 32);
const QColor kLightBackground(243, 243, 243);
constexpr QSize kMinimumSize{640, 480};

// Zero means the default from the header. The constructor reads these, so a change reaches only
// windows made afterwards.
std::chrono::milliseconds g_loadLimit{0};
std::chrono::milliseconds g_closeDelay{0};

bool fromPrintOrigin(const QUrl &url)
{
    return url.scheme() == QLatin1StringView(kPrintScheme) && url.host() == QLatin1StringView(kPrintHost);
}

} // namespace

void PrintPopup::setTimingsForTesting(std::chrono::milliseconds loadLimit, std::chrono::milliseconds closeDelay)
{
    g_loadLimit = loadLimit;
    g_closeDelay = closeDelay;
}

// The widget has no parent because the owner is a QWindow; start ties the two together as
// transient windows instead.
PrintPopup::PrintPopup(PrintPopupSpec spec, QWindow *owner, std::function<void(std::optional<QString>)> finished)
    : QWidget(nullptr, Qt::Window)
    , m_spec(std::move(spec))
    , m_owner(owner)
    , m_finished(std::move(finished))
{
    setWindowTitle(m_spec.title);
    setMinimumSize(kMinimumSize);
    const QColor background = m_spec.dark ? kDarkBackground : kLightBackground;
    QPalette colours = palette();
    colours.setColor(QPalette::Window, background);
    setPalette(colours);
    setAutoFillBackground(true);

    // No storage name: off the record, nothing of the page stays on disk.
    m_profile = new QWebEngineProfile(this);
    m_handler = new PrintSchemeHandler(m_spec.folder, this);
    m_profile->installUrlSchemeHandler(kPrintScheme, m_handler);

    m_bridge = new PrintBridge(this);
    m_channel = new QWebChannel(this);
    m_channel->registerObject(QLatin1StringView(kPrintBridgeName), m_bridge);
    connect(m_bridge, &PrintBridge::messagePosted, this, &PrintPopup::onMessage);

    m_view = new QWebEngineView(this);
    m_view->setContextMenuPolicy(Qt::NoContextMenu);
    // The view is the page's parent, so deleting the view deletes the page too.
    m_page = new PrintWebPage(m_profile, m_spec.pageUrl, m_view);
    // The page is hidden on screen; the window shows its own plain background behind the dialog.
    m_page->setBackgroundColor(background);
    QWebEngineSettings *settings = m_page->settings();
    settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    settings->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    settings->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);

    // The shim runs at document creation, before the page's own scripts, so postMessage is there
    // when they first call it. It shares the main world with them, as the page could not see an
    // object defined in another world.
    QWebEngineScript shim;
    shim.setName(QStringLiteral("orvane-print-bridge"));
    shim.setWorldId(QWebEngineScript::MainWorld);
    shim.setInjectionPoint(QWebEngineScript::DocumentCreation);
    shim.setRunsOnSubFrames(false);
    shim.setSourceCode(printBridgeScript());
    m_page->scripts().insert(shim);
    m_page->setWebChannel(m_channel, QWebEngineScript::MainWorld);
    m_view->setPage(m_page);

    // Only the job's own address counts, and only until "ready" has arrived; a failed load after
    // that does not end the print.
    connect(m_page, &QWebEnginePage::loadingChanged, this, [this](const QWebEngineLoadingInfo &info) {
        if (info.status() == QWebEngineLoadingInfo::LoadFailedStatus && info.url() == m_spec.pageUrl
            && m_state == State::loading)
            fail(QStringLiteral("load_failed"));
    });
    // A lost render process ends the job in any state but closing, where fail returns at once.
    connect(m_page, &QWebEnginePage::renderProcessTerminated, this,
            [this](QWebEnginePage::RenderProcessTerminationStatus, int) { fail(QStringLiteral("load_failed")); });
    // The two ways of printing in onDialogClosed finish with different signals; both lead to
    // onPrinted.
    connect(m_view, &QWebEngineView::printFinished, this, &PrintPopup::onPrinted);
    connect(m_page, &QWebEnginePage::pdfPrintingFinished, this,
            [this](const QString &, bool ok) { onPrinted(ok); });

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);
    setFocusProxy(m_view);

    m_loadLimit.setSingleShot(true);
    m_loadLimit.setInterval(g_loadLimit > std::chrono::milliseconds::zero() ? g_loadLimit : kLoadLimit);
    connect(&m_loadLimit, &QTimer::timeout, this, [this] { fail(QStringLiteral("load_failed")); });
    m_closeDelay.setSingleShot(true);
    m_closeDelay.setInterval(g_closeDelay > std::chrono::milliseconds::zero() ? g_closeDelay : kCloseDelay);
    connect(&m_closeDelay, &QTimer::timeout, this, &PrintPopup::closeDown);
}

PrintPopup::~PrintPopup()
{
    // Set before report, so a failure signalled while the callback runs or the page is torn down
    // is ignored by fail.
    m_state = State::closing;
    report();
    m_loadLimit.stop();
    m_closeDelay.stop();
    // The page goes before its profile, its channel and the scheme handler it uses.
    delete m_view;
    m_view = nullptr;
    m_page = nullptr;
    delete m_profile;
    m_profile = nullptr;
}

void PrintPopup::start()
{
    // Asking for the id creates the native window, without which windowHandle would be null and
    // the owner could not be set before show.
    winId();
    if (QWindow *window = windowHandle()) {
        if (m_owner)
            window->setTransientParent(m_owner);
        ApplyTitleBarTheme(window, m_spec.dark);
    }
    placeOverOwner();
    show();
    m_loadLimit.start();
    // Set before load, because the failure handler and the "ready" message are ignored in any
    // other state.
    m_state = State::loading;
    m_page->load(m_spec.pageUrl);
}

void PrintPopup::placeOverOwner()
{
    // m_owner turns null if the main window is destroyed; the primary screen is used then.
    QScreen *screen = m_owner ? m_owner->screen() : nullptr;
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect(QPoint(0, 0), kSize);
    const QSize size(std::min(kSize.width(), area.width()), std::min(kSize.height(), area.height()));
    const QRect over = m_owner ? m_owner->frameGeometry() : area;
    // QRect's right and bottom lie one short of the true edge, hence the + 1. An owner of 1280×720
    // at 10,10 gives x = (10 + 1289 + 1 - 1000) / 2 = 150 and y = (10 + 729 + 1 - 780) / 2 = -20;
    // the clamp below then lifts y to the top of the screen's free area.
    int x = (over.left() + over.right() + 1 - size.width()) / 2;
    int y = (over.top() + over.bottom() + 1 - size.height()) / 2;
    x = std::max(std::min(x, area.right() + 1 - size.width()), area.left());
    y = std::max(std::min(y, area.bottom() + 1 - size.height()), area.top());
    resize(size);
    move(x, y);
}

void PrintPopup::endForQuit()
{
    report();
    hide();
    m_loadLimit.stop();
    m_closeDelay.stop();
    // No deletion is scheduled here. From now on fail does nothing and finishAndHide starts no
    // timer.
    m_state = State::closing;
}

void PrintPopup::bringToFront()
{
    // A window hidden after its end only waits for deletion and must not reappear.
    if (!isVisible())
        return;
    showNormal();
    raise();
    activateWindow();
}

void PrintPopup::onMessage(const QJsonValue &message)
{
    // Only the job's own page speaks to the window, and only in plain strings.
    if (!m_page || !fromPrintOrigin(m_page->url()) || !message.isString())
        return;
    const QString text = message.toString();
    if (text == u"ready" && m_state == State::loading) {
        m_loadLimit.stop();
        // Leaving loading before the dialog opens makes a second "ready" do nothing.
        m_state = State::printing;
        m_printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
        m_printer->setDocName(m_spec.title);
        // The engine prints with the printer's margins rather than the page's own; start from the
        // page's (three quarters of an inch) so the paper looks as designed unless the user
        // changes them in the dialog.
        m_printer->setPageMargins(QMarginsF(0.75, 0.75, 0.75, 0.75), QPageLayout::Inch);
        // The runner may hold the callback longer than this window lives; the pointer is null by
        // then.
        const QPointer<PrintPopup> self(this);
        PrintDialog()(this, m_printer.get(), [self](bool accepted) {
            if (self)
                self->onDialogClosed(accepted);
        });
    } else if (text == u"afterprint" && m_state == State::printing) {
        finishAndHide();
    }
}

void PrintPopup::onDialogClosed(bool accepted)
{
    // After "afterprint" the state is still printing, so it is the emptied m_finished that stops a
    // late answer from printing.
    if (m_state != State::printing || !m_finished)
        return;
    if (!accepted) {
        finishAndHide();
        return;
    }
    // Set before the engine starts: onPrinted ignores results without it, and closeDown relies on
    // it to keep the page and printer alive, since both calls below return before printing is
    // done.
    m_printingNow = true;
    // To a PDF file the engine writes its own PDF, whose text stays text; a printer gets pages
    // the engine draws.
    if (m_printer->outputFormat() == QPrinter::PdfFormat && !m_printer->outputFileName().isEmpty())
        m_page->printToPdf(m_printer->outputFileName(), m_printer->pageLayout(), m_printer->pageRanges());
    else
        m_view->print(m_printer.get());
}

void PrintPopup::onPrinted(bool ok)
{
    if (!m_printingNow)
        return;
    m_printingNow = false;
    // Recorded before finishAndHide, which sends m_error out.
    if (!ok)
        record(QStringLiteral("load_failed"));
    finishAndHide();
    // closeDown was called during the print and left the deletion to this point.
    if (m_closeWhenPrinted)
        deleteLater();
}

void PrintPopup::record(const QString &code)
{
    // Once the end is reported there is nobody left to tell, so the code is dropped.
    if (m_finished && !m_error)
        m_error = code;
}

void PrintPopup::fail(const QString &code)
{
    if (m_state == State::closing)
        return;
    record(code);
    report();
    closeDown();
}

void PrintPopup::report()
{
    if (!m_finished)
        return;
    // Emptied before the call, so a report reached from inside the callback finds nothing to call.
    // The explicit null is needed because a moved-from std::function has no specified content.
    const auto finished = std::move(m_finished);
    m_finished = nullptr;
    finished(m_error);
}

void PrintPopup::finishAndHide()
{
    report();
    hide();
    // A running timer is left alone, so a second ending does not prolong the wait.
    if (!m_closeDelay.isActive() && m_state != State::closing)
        m_closeDelay.start();
}

void PrintPopup::closeDown()
{
    report();
    hide();
    m_loadLimit.stop();
    m_closeDelay.stop();
    // The engine still uses m_printer, so the window only hides; m_state stays as it is and
    // onPrinted deletes the window later.
    if (m_printingNow) {
        m_closeWhenPrinted = true;
        return;
    }
    // Deletion is already scheduled, or the application is ending.
    if (m_state == State::closing)
        return;
    m_state = State::closing;
    deleteLater();
}

void PrintPopup::closeEvent(QCloseEvent *event)
{
    // Closing the window ends the print like cancelling it.
    event->accept();
    closeDown();
}

} // namespace orvane
