// The libraries the app opens on first use: found in the build's data folder, opened once, and a
// missing one reported with the loader's reason rather than remembered as missing.

#include "platform/db/sqlite_api.h"
#include "platform/libraries/side_library.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace orvane {
namespace {

TEST(StoreSpeedStartup, ASideLibraryIsOpenedOnceFromTheDataFolderBesideTheAppCode)
{
    QString error;
    QLibrary *first = openSideLibrary(kSqliteLibraryName, &error);
    ASSERT_NE(first, nullptr) << error.toStdString();
    EXPECT_EQ(QFileInfo(first->fileName()).dir().dirName(), QStringLiteral("data"));
    EXPECT_EQ(openSideLibrary(kSqliteLibraryName, &error), first);
    // The store's calls go through the library's table.
    EXPECT_NE(sqlite().open_v2, nullptr);
}

TEST(StoreSpeedStartup, AMissingSideLibraryGivesTheLoadersReasonEachTime)
{
    for (int attempt = 0; attempt < 2; ++attempt) {
        QString error;
        EXPECT_EQ(openSideLibrary("liborvane_not_built.so", &error), nullptr);
        EXPECT_TRUE(error.contains(QStringLiteral("liborvane_not_built.so"))) << error.toStdString();
    }
}

} // namespace
} // namespace orvane
