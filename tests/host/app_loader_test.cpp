#include "app_loader.h"

#include "platform/channels/binary_messenger.h"

#include <QQmlApplicationEngine>
#include <QQuickWindow>

#include <gtest/gtest.h>

using namespace orvane;

TEST(HostAppLoader, LoadsLibraryAndShowsRootWindow)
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

TEST(HostAppLoader, MissingLibraryReportsError)
{
    QQmlApplicationEngine engine;
    AppLoader loader;
    EXPECT_EQ(loader.start(QStringLiteral("/nonexistent/libapp.so"), &engine, nullptr), -1);
    EXPECT_FALSE(loader.errorString().isEmpty());
}
