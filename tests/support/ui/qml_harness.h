#pragma once

// Loads a QML view (a file or a route) into an offscreen window of a given size, with its own
// engine and state container, so a test can find items by objectName, click them, type into
// them and grab the window as an image. A view that is not a window is placed in one, with the
// app-wide toast host above it, as the application frame would.
//
//   QmlHarness ui({preferencesProvider.overrideWithValue(prefs)}, QSize(1000, 700));
//   ASSERT_TRUE(ui.loadFile(QUrl(u"qrc:/Orvane/features/settings/SettingsGeneral.qml"_s))) << ui.errors();
//   ui.click(u"themeLight"_s);
//   ui.grab().save(u"/tmp/general.png"_s);

#include "platform/state/provider_container.h"

#include <QImage>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSize>
#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <memory>
#include <vector>

namespace orvane::test {

class QmlHarness
{
public:
    /// An engine whose state container has `overrides`, and a window of `size` logical pixels.
    /// The preference store and the secure store are empty in-memory ones, and the note
    /// repository stays loading (the root view's splash stays up until 2500 ms), unless
    /// `overrides` bring others.
    explicit QmlHarness(std::vector<Override> overrides = {}, QSize size = QSize(1000, 700));
    ~QmlHarness();
    QmlHarness(const QmlHarness &) = delete;
    QmlHarness &operator=(const QmlHarness &) = delete;

    /// Loads the view at `url` with `properties` and shows it; one view per harness. False on
    /// failure; errors() says why.
    bool loadFile(const QUrl &url, const QVariantMap &properties = {});
    /// Loads the app's root view and goes to `location` through the router.
    bool loadRoute(const QString &location);
    /// Why the last load failed.
    QString errors() const { return m_errors; }

    ProviderContainer &container() { return *m_container; }
    QQmlEngine &engine() { return *m_engine; }
    /// The window showing the view.
    QQuickWindow *window() const { return m_window; }
    /// The loaded view's root object.
    QObject *root() const { return m_root; }

    /// The item named `objectName`, or null.
    QQuickItem *find(const QString &objectName) const;
    /// The object named `objectName` of type T, or null.
    template<typename T>
    T *findObject(const QString &objectName) const
    {
        return m_root ? m_root->findChild<T *>(objectName) : nullptr;
    }

    /// Clicks the middle of `item` with the left button.
    void click(QQuickItem *item);
    /// Clicks the item named `objectName`; false (and a test failure) when there is none.
    bool click(const QString &objectName);
    /// Sends one key press and release to the window.
    void keyClick(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    /// Types `text` into the item with the keyboard focus.
    void typeText(const QString &text);
    /// Resizes the window.
    void resize(QSize size);
    /// Lets bindings, layout and posted events run, and waits for a drawn frame.
    void settle();
    /// The window as drawn now.
    QImage grab();

private:
    void attachWindow(QQuickWindow *window, bool owned);
    void placeInWindow(QQuickItem *item);

    std::shared_ptr<ProviderContainer> m_container;
    std::unique_ptr<QQmlEngine> m_engine;
    QSize m_size;
    QQuickWindow *m_window = nullptr;
    std::unique_ptr<QQuickWindow> m_ownedWindow;
    QObject *m_root = nullptr;
    QString m_errors;
};

} // namespace orvane::test
