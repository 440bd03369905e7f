/*
 * Starts the application library through AppLoader the way a host would, with a QML engine and a
 * messenger, and checks the return code, the error text and the root objects. One test loads the
 * built library in a redirected environment, the other covers libraries that cannot be started.
 */
#include "app_loader.h"
#include "host_test_support.h"

#include "platform/channels/binary_messenger.h"

#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <optional>

#include <gtest/gtest.h>

using namespace orvane;

TEST(HostStartupLoader, LoadsLibraryAndShowsRootWindow)
{
    // The app opens its event log, preference file and notes library at start-up: keep them out
    // of the user's folders, and its key store away from any keyring (no session bus answers; the
    // app then shows that its library cannot open).
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const char *keys[] = {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "DBUS_SESSION_BUS_ADDRESS"};
    QList<std::optional<QByteArray>> saved;
    for (const char *key : keys) {
        // An unset variable is saved as std::nullopt, apart from one that is set but empty, so the
        // guard can unset it again instead of leaving an empty value.
        saved << (qEnvironmentVariableIsSet(key) ? std::optional(qgetenv(key)) : std::nullopt);
        const QString value = home.filePath(QString::fromLatin1(key));
        const bool bus = qstrcmp(key, "DBUS_SESSION_BUS_ADDRESS") == 0;
        qputenv(key, (bus ? QStringLiteral("unix:path=") + value : value).toLocal8Bit());
    }
    // Restores the environment also when an ASSERT returns early. Being declared before the engine
    // and the loader, it runs after both are destroyed, so their shutdown still sees the temporary
    // folders.
    const auto restore = qScopeGuard([&keys, &saved] {
        for (qsizetype i = 0; i < saved.size(); ++i) {
            if (saved[i])
                qputenv(keys[i], *saved[i]);
            else
                qunsetenv(keys[i]);
        }
    });
    LocalMessengerPair messengers;
    QQmlApplicationEngine engine;
    AppLoader loader;
    const int rc = loader.start(QStringLiteral(ORVANE_BINARY_DIR "/data/libapp.so"), &engine, messengers.appSide());
    ASSERT_EQ(rc, 0) << loader.errorString().toStdString();
    ASSERT_FALSE(engine.rootObjects().isEmpty());
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().constFirst());
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->title(), QStringLiteral("Orvane"));
    window->show();
    EXPECT_TRUE(window->isVisible());
}

TEST(HostStartupLoader, MissingLibraryOrEntryReportsError)
{
    // Covers two different failures, a file that does not exist and a library that lacks the entry
    // point. Both must give -1 with an error text and leave the engine without root objects.
    for (const QString &library : {QStringLiteral("/nonexistent/libapp.so"), test::stubWithoutEntryPath()}) {
        QQmlApplicationEngine engine;
        AppLoader loader;
        EXPECT_EQ(loader.start(library, &engine, nullptr), -1) << library.toStdString();
        EXPECT_FALSE(loader.errorString().isEmpty());
        EXPECT_TRUE(engine.rootObjects().isEmpty());
    }
}
