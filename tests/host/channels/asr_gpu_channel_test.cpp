/*
 * Asks the channel for the list of Vulkan GPUs and for a GPU choice, the way the app would, and
 * compares the answers. The listing test starts itself again in a child process whose library path
 * leads to a fake Vulkan loader. The child then steers that fake through environment variables and
 * reads back the log it writes. The configure test reads the recorded choice through a
 * process-wide accessor, so its fixture resets that choice on both sides of the test.
 */
#include "channel_test_support.h"

#include "channels/asr_gpu_channel.h"
#include "channels/vulkan_gpus.h"

#include "support/temp_dir_fixture.h"

#include <QFile>

using namespace orvane;

namespace {

const QString kAsrGpu = QStringLiteral("app.orvane/asr_gpu");

// Builds one entry of an expected list. Whole maps are compared, so an extra or missing key in the
// answer fails as well.
QVariantMap gpu(int index, const char *name, const char *type)
{
    return {{QStringLiteral("index"), index},
            {QStringLiteral("name"), QString::fromUtf8(name)},
            {QStringLiteral("type"), QString::fromLatin1(type)}};
}

class HostChannelAsrGpu : public test::HostChannelFixture
{
};

TEST_F(HostChannelAsrGpu, EnumerateListsDiscreteAndIntegratedDevicesOfTheLoader)
{
    // The dynamic linker reads LD_LIBRARY_PATH when a process starts, so setting it here would
    // come too late for this process. The parent therefore just launches the child and returns.
    if (!test::isChild("fake-vulkan")) {
        // The loader is found the way the system finds it, through the library path.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        const QString existing = env.value(QStringLiteral("LD_LIBRARY_PATH"));
        // The fake's folder goes first so that it wins over an installed loader. The colon is
        // added only with an existing path, because an empty entry would mean the current
        // directory.
        env.insert(QStringLiteral("LD_LIBRARY_PATH"), QStringLiteral(ORVANE_FAKE_VULKAN_DIR)
                                                          + (existing.isEmpty() ? QString() : u':' + existing));
        test::expectChildPasses("fake-vulkan", env, false);
        return;
    }
    QTemporaryDir scratch;
    const QString log = scratch.filePath(QStringLiteral("vulkan.log"));
    qputenv("ORVANE_FAKE_VULKAN_LOG", QFile::encodeName(log));

    struct Case {
        const char *name;
        const char *devices;
        const char *result;
        QVariantList expected;
    };
    // The index is a device's place among all devices of the loader, not among the listed ones:
    // the software renderer takes 0, so the discrete GPU after it is 1.
    const Case cases[] = {
        {"a software renderer, then a discrete GPU", "cpu:llvmpipe (LLVM 15.0.6),discrete:Fake RTX 4070", "",
         {gpu(1, "Fake RTX 4070", "discrete")}},
        {"integrated, then discrete", "integrated:Fake UHD 770,discrete:Fake Arc A770", "",
         {gpu(0, "Fake UHD 770", "integrated"), gpu(1, "Fake Arc A770", "discrete")}},
        {"virtual and other devices are not listed but counted", "virtual:V,other:O,integrated:Fake Iris", "",
         {gpu(2, "Fake Iris", "integrated")}},
        {"no devices", "", "", {}},
        {"a driver without Vulkan 1.1", "discrete:Old GPU", "incompatible", {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        qputenv("ORVANE_FAKE_VULKAN_DEVICES", c.devices);
        qputenv("ORVANE_FAKE_VULKAN_RESULT", c.result);
        // Otherwise a case could read the log lines of the case before it.
        QFile::remove(log);

        const auto result = call(kAsrGpu, QStringLiteral("enumerate"));
        ASSERT_TRUE(result.has_value());
        EXPECT_EQ(result->kind, MethodResult::Kind::Success);
        EXPECT_EQ(result->value.toList(), c.expected);

        // The instance was made for the app at Vulkan 1.1 and destroyed again.
        QFile file(log);
        const QByteArray lines = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        // A missing log reads as empty, which is what the case with a failing result expects: no
        // instance was created, so none is destroyed.
        if (*c.result)
            EXPECT_EQ(lines, QByteArray());
        else
            EXPECT_EQ(lines, "create Orvane 1.1.0 layers 0 extensions 0\ndestroy\n");
    }

    // Without the dispatcher the list is made on the window thread and answered at once.
    ShutdownNativeChannels();
    qputenv("ORVANE_FAKE_VULKAN_DEVICES", "discrete:Fake RTX 4070");
    // The last case left "incompatible" here, which would empty this list too.
    qputenv("ORVANE_FAKE_VULKAN_RESULT", "");
    std::optional<MethodResult> inline_;
    // The callback fills a local variable and nothing waits for it, so the check below passes only
    // if the answer comes before the call returns.
    HandleAsrGpuCall({QStringLiteral("enumerate"), {}}, [&inline_](MethodResult r) { inline_ = std::move(r); });
    ASSERT_TRUE(inline_.has_value());
    EXPECT_EQ(inline_->value.toList(), QVariantList{gpu(0, "Fake RTX 4070", "discrete")});
}

TEST(HostChannelAsrGpuLoader, NoLoaderGivesAnEmptyList)
{
    EXPECT_EQ(ListVulkanGpus(QStringLiteral("orvane-no-such-vulkan-loader")), QVariantList());
}

class ReviewFixAsrGpuConfigure : public test::HostChannelFixture
{
protected:
    void SetUp() override
    {
        HostChannelFixture::SetUp();
        ResetAsrGpuChoiceForTesting();
    }
    void TearDown() override
    {
        ResetAsrGpuChoiceForTesting();
        HostChannelFixture::TearDown();
    }
};

TEST_F(ReviewFixAsrGpuConfigure, RecordsTheChoiceAndLeavesTheEnvironmentAlone)
{
    struct Case {
        const char *name;
        QVariant arguments;
        AsrGpuChoice choice;
    };
    // An invalid device leaves the key out of the map instead of storing a null value under it.
    const auto args = [](const QVariant &useGpu, const QVariant &device) {
        QVariantMap map{{QStringLiteral("useGpu"), useGpu}};
        if (device.isValid())
            map.insert(QStringLiteral("device"), device);
        return QVariant(map);
    };
    // A 64-bit device keeps its low 32 bits, so 0x100000003 becomes 3. A double is not taken as a
    // device and gives -1, and a string is not taken as a bool, though the device beside it still
    // counts.
    const Case cases[] = {
        {"GPU 2", args(true, 2), {true, 2}},
        {"no device", args(false, -1), {false, -1}},
        {"GPU 0", args(true, 0), {true, 0}},
        {"device left out", args(true, QVariant()), {true, -1}},
        {"64-bit device", args(true, qint64(0x100000000LL + 3)), {true, 3}},
        {"device as a double", args(true, 1.0), {true, -1}},
        {"non-bool useGpu", args(QStringLiteral("true"), 1), {false, 1}},
        {"arguments not a map", QVariantList{true, 1}, {false, -1}},
    };
    const char *variables[] = {"ORVANE_ASR_USE_GPU", "GGML_VK_VISIBLE_DEVICES"};
    const QByteArray environmentBefore[] = {qgetenv(variables[0]), qgetenv(variables[1])};
    // Kept apart from the values, because an unset variable and an empty one compare equal as byte
    // arrays.
    const bool setBefore[] = {qEnvironmentVariableIsSet(variables[0]), qEnvironmentVariableIsSet(variables[1])};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = call(kAsrGpu, QStringLiteral("configure"), c.arguments);
        ASSERT_TRUE(result.has_value());
        EXPECT_EQ(result->kind, MethodResult::Kind::Success);
        EXPECT_TRUE(result->value.isNull());
        // Each call replaces the whole choice: "device left out" gives -1 although the case before
        // it stored 0.
        EXPECT_EQ(CurrentAsrGpuChoice(), c.choice);
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(qEnvironmentVariableIsSet(variables[i]), setBefore[i]) << variables[i];
            EXPECT_EQ(qgetenv(variables[i]), environmentBefore[i]) << variables[i];
        }
    }
}

} // namespace
