#include "window/engine_window.h"

#include "channels/native_channels.h"
#include "window/title_bar_theme.h"

#include <QEvent>
#include <QQmlApplicationEngine>
#include <QSettings>

namespace orvane {

EngineWindow::EngineWindow(QString libraryPath, QSettings *settings, QObject *parent)
    : QObject(parent)
    , m_libraryPath(std::move(libraryPath))
    , m_settings(settings)
{
}

EngineWindow::~EngineWindow()
{
    // Closing saved already; a window still shown (the app quit by itself) is saved now.
    if (m_window && m_window->isVisible() && !m_placementSaved)
        savePlacement();
    if (m_window)
        m_window->removeEventFilter(this);
    m_titleBarTheme.reset();
    // Before the engine goes: no channel call and no worker result may reach it afterwards.
    ShutdownNativeChannels();
    m_engine.reset();
}

bool EngineWindow::create(const QString &title, const QPoint &origin, const QSize &size)
{
    if (m_engine) {
        m_error = QStringLiteral("The main window exists already");
        return false;
    }
    m_engine = std::make_unique<QQmlApplicationEngine>();
    // The app may call a channel while its entry builds the root view, so the channels answer
    // from before the entry on; the main window is handed over once it exists.
    RegisterNativeChannels(m_messengers.hostSide(), nullptr);
    const int rc = m_loader.start(m_libraryPath, m_engine.get(), m_messengers.appSide());
    if (rc != 0) {
        m_error = m_loader.errorString().isEmpty() ? QStringLiteral("The application created no root view")
                                                   : m_loader.errorString();
        return false;
    }
    const auto roots = m_engine->rootObjects();
    auto *window = roots.isEmpty() ? nullptr : qobject_cast<QQuickWindow *>(roots.constFirst());
    if (!window) {
        m_error = QStringLiteral("The application's root view is not a window");
        return false;
    }
    m_window = window;
    window->setTitle(title);
    window->setMinimumSize(QSize(720, 600));
    window->setGeometry(QRect(origin, size));
    m_normalGeometry = window->geometry();
    connect(window, &QWindow::xChanged, this, &EngineWindow::trackNormalGeometry);
    connect(window, &QWindow::yChanged, this, &EngineWindow::trackNormalGeometry);
    connect(window, &QWindow::widthChanged, this, &EngineWindow::trackNormalGeometry);
    connect(window, &QWindow::heightChanged, this, &EngineWindow::trackNormalGeometry);
    window->installEventFilter(this);
    m_titleBarTheme = std::make_unique<TitleBarThemeWatcher>(window);
    RegisterNativeChannels(m_messengers.hostSide(), window);
    return true;
}

void EngineWindow::applyPlacement(const WindowPlacement &placement)
{
    if (!m_window)
        return;
    m_window->setGeometry(placement.normal);
    m_normalGeometry = placement.normal;
    m_showMaximized = placement.maximized;
}

void EngineWindow::show()
{
    if (!m_window)
        return;
    m_placementSaved = false;
    if (m_showMaximized)
        m_window->showMaximized();
    else
        m_window->showNormal();
}

bool EngineWindow::eventFilter(QObject *watched, QEvent *event)
{
    // Closing is never intercepted; the placement is only taken on the way.
    if (watched == m_window && event->type() == QEvent::Close)
        savePlacement();
    return QObject::eventFilter(watched, event);
}

void EngineWindow::trackNormalGeometry()
{
    // Qt has no normal geometry for a QWindow: remember the last one seen in the normal state.
    constexpr auto notNormal = Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen;
    if (m_window && !(m_window->windowStates() & notNormal))
        m_normalGeometry = m_window->geometry();
}

void EngineWindow::savePlacement()
{
    if (!m_window || !m_settings)
        return;
    const Qt::WindowStates states = m_window->windowStates();
    // Minimised counts as not maximised, even when the window was maximised before.
    const bool maximized = (states & Qt::WindowMaximized) && !(states & Qt::WindowMinimized);
    SaveWindowPlacement(*m_settings, WindowPlacement{m_normalGeometry, maximized});
    m_placementSaved = true;
}

} // namespace orvane
