#include "app_loader.h"
#include "host_test_support.h"

#include "platform/channels/binary_messenger.h"

#include <QQmlApplicationEngine>
#include <QQuickWindow>

#include <gtest/gtest.h>

using namespace orvane;

TEST(HostStartupLoader, LoadsLibraryAndShowsRootWindow)
{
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
    for (const QString &library : {QStringLiteral("/nonexistent/libapp.so"), test::stubWithoutEntryPath()}) {
        QQmlApplicationEngine engine;
        AppLoader loader;
        EXPECT_EQ(loader.start(library, &engine, nullptr), -1) << library.toStdString();
        EXPECT_FALSE(loader.errorString().isEmpty());
        EXPECT_TRUE(engine.rootObjects().isEmpty());
    }
}
