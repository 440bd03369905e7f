#pragma once

// The caption bar's window operations (DesktopWindowChrome.qml draws the bar). The system title
// bar is hidden, so this bar is how the window is moved, maximised, restored, minimised and
// closed, and the edge handles are how it is resized. The maximised state follows the window,
// also when the system maximises or restores it.
//
// The drag area takes no pointer event: views below it (the top of the rail, page headers) still
// get their clicks. It watches the window's events instead: a drag that starts in it moves the
// window, a double click in it maximises or restores.
//
//   WindowChromeController { window: Window.window; dragArea: Qt.rect(0, 0, 800, 40) }

#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QWindow>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace orvane {

class WindowChromeController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    /// The window the bar belongs to.
    Q_PROPERTY(QWindow *window READ window WRITE setWindow NOTIFY windowChanged)
    /// The window is maximised (the middle button then restores).
    Q_PROPERTY(bool maximized READ maximized NOTIFY maximizedChanged)
    /// The drag area, in the window's logical coordinates.
    Q_PROPERTY(QRectF dragArea READ dragArea WRITE setDragArea NOTIFY dragAreaChanged)
    /// The band along the edges that resizes a window in its normal state; no drag starts there.
    Q_PROPERTY(qreal edgeWidth READ edgeWidth WRITE setEdgeWidth NOTIFY edgeWidthChanged)

public:
    explicit WindowChromeController(QObject *parent = nullptr);
    ~WindowChromeController() override;

    QWindow *window() const { return m_window; }
    void setWindow(QWindow *window);
    bool maximized() const { return m_maximized; }
    QRectF dragArea() const { return m_dragArea; }
    void setDragArea(const QRectF &area);
    qreal edgeWidth() const { return m_edgeWidth; }
    void setEdgeWidth(qreal width);

    /// Starts moving the window with the pointer that is down (the drag area's drag).
    Q_INVOKABLE void startMove();
    /// Starts resizing the window from `edges` (Qt.LeftEdge | Qt.TopEdge …) with the pointer that is down.
    Q_INVOKABLE void startResize(int edges);
    Q_INVOKABLE void minimize();
    /// Restores a maximised window, maximises any other.
    Q_INVOKABLE void toggleMaximize();
    /// Closes the window; nothing intercepts it, and the app ends.
    Q_INVOKABLE void close();

Q_SIGNALS:
    void windowChanged();
    void maximizedChanged();
    void dragAreaChanged();
    void edgeWidthChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void syncMaximized();
    /// Whether `position` (window coordinates) lies in the drag area, off the resize band.
    bool inDragArea(QPointF position) const;

    QPointer<QWindow> m_window;
    QMetaObject::Connection m_stateChanged;
    bool m_maximized = false;
    QRectF m_dragArea;
    qreal m_edgeWidth = 0;
    /// Where a press in the drag area went down; none while no such press is held.
    std::optional<QPointF> m_pressAt;
};

} // namespace orvane
