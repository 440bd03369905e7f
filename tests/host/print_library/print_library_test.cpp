// The print channel as the host runs it: the print window and its browser engine come from the
// print library, which nothing opens before the first print.

#include "channels/print_channel.h"
#include "platform/channels/binary_messenger.h"
#include "support/sync_wait.h"

#include <QFile>
#include <QTemporaryDir>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

#include <unistd.h>

using namespace orvane;
using namespace orvane::test;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

#if defined(__SANITIZE_ADDRESS__)
// The packaged browser engine deletes some of its own objects through a base of another size
// when a page closes; that is no fault of ours, and the report would end the test.
extern "C" const char *__asan_default_options()
{
    return "detect_leaks=0:new_delete_type_mismatch=0";
}
#endif

namespace {

// Before the application object exists, as the host does. The browser's sandbox cannot run as
// root (tests in a container); the program itself always keeps it.
const bool kPrepared = [] {
    if (::geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    PrepareForPrintWindows();
    return true;
}();

// Whether a library whose file name starts with `name` is mapped into this process.
bool mapped(const QByteArray &name)
{
    QFile maps(u"/proc/self/maps"_s);
    if (!maps.open(QIODevice::ReadOnly))
        return false;
    return maps.readAll().contains("/" + name);
}

TEST(StoreSpeedStartup, ThePrintWindowsBrowserEngineIsOpenedByTheFirstPrint)
{
    ASSERT_TRUE(kPrepared);
    EXPECT_FALSE(mapped("libQt6WebEngineCore.so"));
    EXPECT_FALSE(mapped("liborvane_print.so"));

    QWindow owner;
    owner.setGeometry(40, 30, 640, 480);
    owner.show();
    LocalMessengerPair messengers;
    RegisterPrintChannel(messengers.hostSide(), &owner);
    // A job folder without its page: the window opens, fails to load and answers.
    QTemporaryDir job;
    QList<MethodResult> answers;
    HandlePrintCall(MethodCall{u"printHtml"_s,
                               QVariantMap{{u"readRoot"_s, job.path()}, {u"relPath"_s, u"index.html"_s},
                                           {u"jobName"_s, u"Field notes"_s}}},
                    [&answers](MethodResult result) { answers.append(result); });

    EXPECT_TRUE(mapped("liborvane_print.so"));
    EXPECT_TRUE(mapped("libQt6WebEngineCore.so"));
    ASSERT_NE(CurrentPrintPopup(), nullptr);
    EXPECT_EQ(CurrentPrintPopup()->windowTitle(), u"Field notes – Print"_s);
    ASSERT_TRUE(waitUntil([&] { return !answers.isEmpty(); }, 60s));
    EXPECT_EQ(answers.front().code, u"load_failed"_s);
    ReleasePrintChannel();
}

} // namespace
