/*
 * Hosts one QML view in a window for a test and drives it with real mouse and key events. The
 * constructor prepares the state container and the engine; loadFile then creates the view, puts a
 * plain item into a window of the harness's own, and waits until the window is exposed. loadRoute
 * does the same for the root view after moving the router. The input methods and grab end or begin
 * with settle, so a test sees the result of its last action. The container has to outlive the
 * engine, and the engine the view.
 */
#include "support/ui/qml_harness.h"

#include "core/app/model_prompt_controller.h"
#include "core/app/preferences_provider.h"
#include "core/app/secure_store_provider.h"
#include "core/data/note_repository_provider.h"
#include "core/theme/icon_image_provider.h"
#include "core/theme/orvane_fonts.h"
#include "core/widgets/note_image_providers.h"
#include "main/app_startup_environment.h"
#include "platform/async/completion.h"
#include "platform/prefs/in_memory_preferences.h"
#include "platform/secure/in_memory_secure_store.h"
#include "platform/state/qml_provider_scope.h"
#include "router/router.h"

#include <QQmlComponent>
#include <QQuickStyle>
#include <QSGRendererInterface>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace orvane::test {

namespace {

const QUrl kToastHostUrl(QStringLiteral("qrc:/Orvane/core/widgets/ToastHost.qml"));

// Depth-first over the visual tree, the item itself included; the first match wins when several
// items share a name.
QQuickItem *findItem(QQuickItem *item, const QString &objectName)
{
    if (!item)
        return nullptr;
    if (item->objectName() == objectName)
        return item;
    for (QQuickItem *child : item->childItems()) {
        if (auto *found = findItem(child, objectName))
            return found;
    }
    return nullptr;
}

QString describe(const QList<QQmlError> &errors)
{
    QStringList lines;
    for (const QQmlError &error : errors)
        lines << error.toString();
    return lines.join(u'\n');
}

} // namespace

namespace {

// The root view's store stays unopened: a harness never reaches the user's library.
QCoro::Task<std::shared_ptr<NoteRepository>> storeThatStaysClosed(Ref &)
{
    // Nothing keeps a handle with which to complete this, so the await never ends and readers of
    // the provider see it loading. The co_return after it only gives the coroutine its result
    // type.
    auto never = Completion::wait(std::make_shared<Completion>());
    co_await never;
    co_return std::shared_ptr<NoteRepository>();
}

// A test never reads or writes the user's preference file, keyring or notes library; a caller's
// overrides replace these.
std::vector<Override> withPrivateStore(std::vector<Override> overrides)
{
    std::vector<Override> all;
    // The first-run model offer counts as made: otherwise every scene that shows the library
    // would open it over what the test looks at. Scenes about the offer bring their own store.
    all.push_back(preferencesProvider.overrideWithValue(std::make_shared<InMemoryPreferences>(
        QVariantMap{{QString::fromUtf16(kModelsDownloadPromptedKey), true}})));
    all.push_back(secureStoreProvider.overrideWithValue(std::make_shared<InMemorySecureStore>()));
    all.push_back(noteRepositoryProvider.overrideWith(&storeThatStaysClosed));
    for (auto &entry : overrides)
        all.push_back(std::move(entry));
    return all;
}

} // namespace

QmlHarness::QmlHarness(std::vector<Override> overrides, QSize size)
    : m_container(std::make_shared<ProviderContainer>(withPrivateStore(std::move(overrides))))
    , m_engine(std::make_unique<QQmlEngine>())
    , m_size(size)
{
    // Offscreen and under Xvfb alike there may be no OpenGL; the software renderer draws anywhere.
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    // The style has to be chosen before any QML that imports Qt Quick Controls is loaded, and the
    // graphics API before the first window is made.
    QQuickStyle::setStyle(QStringLiteral("Basic"));
    registerOrvaneFonts();
    m_engine->addImportPath(QStringLiteral("qrc:/"));
    installIconImageProvider(*m_engine);
    installNoteImageProviders(*m_engine);
    QmlProviderScope::attach(*m_engine, m_container);
}

QmlHarness::~QmlHarness()
{
    // The view (a window itself, or an item in ours), then the engine with its singletons,
    // then the container they watched.
    delete m_root;
    // Empty when the view was a window itself. A toast host made by placeInWindow is already gone
    // here, as a QObject child of the view.
    m_ownedWindow.reset();
    m_engine.reset();
}

bool QmlHarness::loadFile(const QUrl &url, const QVariantMap &properties)
{
    m_errors.clear();
    // A view whose window was never exposed stays as the root, so a second load is refused after
    // that failure too; after the other failures the harness is still free to load.
    if (m_root) {
        m_errors = QStringLiteral("A harness shows one view; make another harness for the next");
        return false;
    }
    QQmlComponent component(m_engine.get(), url);
    if (component.isError()) {
        m_errors = describe(component.errors());
        return false;
    }
    // The properties are set while the object is being created, so required properties are
    // satisfied and no binding first runs without them.
    QObject *object = component.createWithInitialProperties(properties);
    if (!object) {
        m_errors = describe(component.errors());
        return false;
    }
    m_root = object;
    if (auto *window = qobject_cast<QQuickWindow *>(object)) {
        attachWindow(window, false);
    } else if (auto *item = qobject_cast<QQuickItem *>(object)) {
        m_ownedWindow = std::make_unique<QQuickWindow>();
        attachWindow(m_ownedWindow.get(), true);
        placeInWindow(item);
    } else {
        m_errors = QStringLiteral("%1 is neither a window nor an item").arg(url.toString());
        delete object;
        m_root = nullptr;
        return false;
    }
    m_window->show();
    if (!QTest::qWaitForWindowExposed(m_window)) {
        m_errors = QStringLiteral("The window was never exposed");
        return false;
    }
    settle();
    return true;
}

bool QmlHarness::loadRoute(const QString &location)
{
    // The router moves first, so that the root view is built at the location and does not start on
    // another page.
    m_container->read(routerProvider)->go(location);
    return loadFile(QUrl(QString::fromUtf16(kRootViewUrl)));
}

void QmlHarness::attachWindow(QQuickWindow *window, bool owned)
{
    m_window = window;
    m_window->resize(m_size);
    if (owned)
        m_window->setColor(Qt::transparent);
}

void QmlHarness::placeInWindow(QQuickItem *item)
{
    QQuickItem *content = m_window->contentItem();
    item->setParentItem(content);
    item->setSize(content->size());
    // The item is the context object of these connections, so they end with it and the lambdas
    // cannot reach a deleted item. They make the view follow resize().
    QObject::connect(content, &QQuickItem::widthChanged, item, [item, content] { item->setWidth(content->width()); });
    QObject::connect(content, &QQuickItem::heightChanged, item,
                     [item, content] { item->setHeight(content->height()); });

    // The frame's toast host, above the view, unless the view brings its own.
    if (findItem(item, QStringLiteral("toastHost")))
        return;
    QQmlComponent component(m_engine.get(), kToastHostUrl);
    auto *host = qobject_cast<QQuickItem *>(component.create());
    if (!host) {
        ADD_FAILURE() << "The toast host failed to load: " << describe(component.errors()).toStdString();
        return;
    }
    // The two parents do different work. The QObject parent makes the host die with the view and
    // lets findChild on the root reach it; the visual parent makes it a later sibling of the view,
    // which draws it on top.
    host->setParent(item);
    host->setParentItem(content);
    host->setSize(content->size());
    QObject::connect(content, &QQuickItem::widthChanged, host, [host, content] { host->setWidth(content->width()); });
    QObject::connect(content, &QQuickItem::heightChanged, host,
                     [host, content] { host->setHeight(content->height()); });
}

QQuickItem *QmlHarness::find(const QString &objectName) const
{
    if (!m_window)
        return nullptr;
    // The QObject tree comes first. The walk from the content item then catches what findChild
    // misses: the root item itself, and items whose QObject parent lies outside the view.
    if (m_root) {
        if (auto *item = m_root->findChild<QQuickItem *>(objectName))
            return item;
    }
    return findItem(m_window->contentItem(), objectName);
}

void QmlHarness::click(QQuickItem *item)
{
    if (!item || !m_window) {
        ADD_FAILURE() << "Nothing to click";
        return;
    }
    // The event goes to the window at this point, so an item lying on top would take the click. An
    // unscaled item 40 wide at scene x 100 is clicked at x 120.
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(m_window, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
    settle();
}

bool QmlHarness::click(const QString &objectName)
{
    QQuickItem *item = find(objectName);
    if (!item) {
        ADD_FAILURE() << "No item named " << objectName.toStdString();
        return false;
    }
    click(item);
    return true;
}

void QmlHarness::keyClick(Qt::Key key, Qt::KeyboardModifiers modifiers)
{
    QTest::keyClick(m_window, key, modifiers);
    settle();
}

void QmlHarness::typeText(const QString &text)
{
    for (const QChar c : text) {
        // Letters and digits carry their key; anything else arrives as text alone.
        const QChar upper = c.toUpper();
        // Qt's key codes for these characters equal their upper-case ASCII codes: "a" is sent as
        // Key_A with the text "a". "é" and a space go out as Key_unknown with their text.
        const bool keyed = upper.unicode() < 0x80 && upper.isLetterOrNumber();
        const auto key = keyed ? Qt::Key(upper.unicode()) : Qt::Key_unknown;
        QTest::sendKeyEvent(QTest::Click, m_window, key, QString(c), Qt::NoModifier);
    }
    settle();
}

void QmlHarness::resize(QSize size)
{
    // Kept even without a window, so that a view loaded later opens at this size.
    m_size = size;
    if (m_window)
        m_window->resize(size);
    settle();
}

void QmlHarness::settle()
{
    for (int i = 0; i < 3; ++i) {
        // processEvents alone does not run deferred deletes when no event loop is active, so they
        // are sent explicitly. Further passes pick up work posted by the earlier ones.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
    // Layouts place their children when a frame is prepared: wait for one.
    if (m_window && m_window->isExposed()) {
        // The spy is in place before the update is requested, so the frame cannot slip past it.
        // update() asks for a frame even when nothing has changed; after two seconds settle goes
        // on without one.
        QSignalSpy frame(m_window, &QQuickWindow::frameSwapped);
        m_window->update();
        frame.wait(2000);
    }
}

QImage QmlHarness::grab()
{
    settle();
    return m_window ? m_window->grabWindow() : QImage();
}

} // namespace orvane::test
