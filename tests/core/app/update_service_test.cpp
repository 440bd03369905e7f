// The release check: install kinds from executable paths, the manifest's rules, and whole checks
// against a release host on 127.0.0.1 (answers, failures and the event-log lines they leave).

#include "core/app/app_folders.h"
#include "core/app/event_log.h"
#include "core/app/update_service.h"

#include "support/raw_http_server.h"
#include "support/sync_wait.h"
#include "support/temp_dir_fixture.h"

#include <QDir>
#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace orvane::test {
namespace {

TEST(UpdateService, InstallKindFollowsTheExecutablePath)
{
    // Below WindowsApps, a package folder starting with the expected name and an underscore gives
    // msix, compared without regard to case. Another package name there, or the same name without
    // the underscore, gives msixStore. Everything else is portable: other folders, an empty path,
    // and a Unix path even when it contains a WindowsApps folder.
    const struct {
        const char *path;
        InstallKind kind;
    } cases[] = {
        {R"(C:\Program Files\WindowsApps\Com.Quarnby.Orvane_1.4.0.0_x64__abc\orvane.exe)", InstallKind::msix},
        {R"(c:\program files\windowsapps\com.quarnby.orvane_1.4.0.0_x64__abc\orvane.exe)", InstallKind::msix},
        {R"(C:\PROGRAM FILES\WINDOWSAPPS\COM.QUARNBY.ORVANE_2.0_x64__z\app\orvane.exe)", InstallKind::msix},
        {R"(C:\Program Files\WindowsApps\QuarnbyLtd.Orvane_1.4.0.0_x64__abc\orvane.exe)", InstallKind::msixStore},
        {R"(C:\Program Files\WindowsApps\com.quarnby.orvane\orvane.exe)", InstallKind::msixStore},
        {R"(D:\Tools\Orvane\orvane.exe)", InstallKind::portable},
        {"/opt/orvane/orvane", InstallKind::portable},
        {"/home/maya/WindowsApps/com.quarnby.orvane_1/orvane", InstallKind::portable},
        {"", InstallKind::portable},
    };
    for (const auto &c : cases)
        EXPECT_EQ(installKindForExecutable(QString::fromUtf8(c.path)), c.kind) << c.path;
    // Asks about the running test program itself, which is not inside a package folder.
    EXPECT_EQ(detectInstallKind(), InstallKind::portable);
}

TEST(UpdateService, ManifestRules)
{
    const auto object = [](const char *json) { return QJsonDocument::fromJson(json).object(); };
    // Expected values are listed as state, version, link, package link and build. The links and
    // the build are filled in only for an available update, while the version is kept for an
    // up-to-date answer too. Fractions are cut before comparing: 112.9 becomes 112, which is not
    // above 112, but 113.2 becomes 113, which is. A missing or null build is not newer even than
    // own build 0.
    const struct {
        const char *name;
        const char *manifest;
        qint64 ownBuild;
        UpdateResult expected;
    } cases[] = {
        {"newer build", R"({"build":120,"version":"1.5.0","url":"https://x.org/d","msixUrl":"https://x.org/p"})", 112,
         {UpdateState::available, u"1.5.0"_s, u"https://x.org/d"_s, u"https://x.org/p"_s, 120}},
        {"newer build, nothing else", R"({"build":2})", 1, {UpdateState::available, {}, {}, {}, 2}},
        {"equal build is up to date", R"({"build":112,"version":"1.4.0","url":"https://x.org/d"})", 112,
         {UpdateState::upToDate, u"1.4.0"_s, {}, {}, {}}},
        {"older build", R"({"build":100,"version":"1.3.0"})", 112, {UpdateState::upToDate, u"1.3.0"_s, {}, {}, {}}},
        {"no build is never newer", R"({"version":"9.9.9"})", 0, {UpdateState::upToDate, u"9.9.9"_s, {}, {}, {}}},
        {"fractional build is cut", R"({"build":112.9})", 112, {UpdateState::upToDate, {}, {}, {}, {}}},
        {"fractional build above", R"({"build":113.2})", 112, {UpdateState::available, {}, {}, {}, 113}},
        {"non-numeric own build counts as 0", R"({"build":1})", 0, {UpdateState::available, {}, {}, {}, 1}},
        {"null keys count as absent", R"({"build":null,"version":null})", 0, {UpdateState::upToDate, {}, {}, {}, {}}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(updateResultFromManifest(object(c.manifest), c.ownBuild), c.expected) << c.name;

    // A key of the wrong type rejects the whole manifest, unlike a null key, which counts as
    // absent. This holds for each key, even for a package link in a manifest that has no build.
    for (const char *wrong : {R"({"build":"120"})", R"({"build":true})", R"({"build":120,"version":5})",
                              R"({"build":120,"url":["https://x.org"]})", R"({"msixUrl":{}})"}) {
        EXPECT_THROW(updateResultFromManifest(object(wrong), 0), UpdateManifestException) << wrong;
    }
}

// Both conditions are needed: the copy is portable and the second argument, store governance, is
// false.
TEST(UpdateService, OnlyAPortableCopyNoStoreGovernsGoesThroughTheWebsite)
{
    EXPECT_TRUE(websiteRerouteFor(InstallKind::portable, false));
    EXPECT_FALSE(websiteRerouteFor(InstallKind::portable, true));
    EXPECT_FALSE(websiteRerouteFor(InstallKind::msix, false));
    EXPECT_FALSE(websiteRerouteFor(InstallKind::msixStore, false));
    // A service without a prepared environment works the answer out for the running process, which
    // is a portable copy.
    EXPECT_TRUE(syncWait(UpdateService().websiteRerouteInstall()));
}

// Runs whole checks against a local server, with the event log started afresh for each test so
// that its lines can be counted.
class UpdateServiceCheckTest : public TempDirTest
{
protected:
    // The order counts: the temporary folder must exist before path() is used, and the roots are
    // redirected before the log starts, so that it does not start on the real application folders.
    void SetUp() override
    {
        TempDirTest::SetUp();
        const QString support = path(u"support"_s);
        QDir().mkpath(support);
        AppFolders::setRootsForTesting(path(u"data"_s), support, dir());
        EventLog::resetForTesting();
        syncWait(EventLog::init());
    }
    // Undoes the setup in reverse: the log is reset while the roots still point to the temporary
    // folders.
    void TearDown() override
    {
        EventLog::resetForTesting();
        AppFolders::resetRootsForTesting();
    }

    // The own build is passed as text because the version record holds text; the check itself
    // turns it into a number, which lets a test pass something that is not one.
    UpdateService service(QString ownBuild = u"112"_s, InstallKind kind = InstallKind::portable)
    {
        UpdateServiceEnvironment environment;
        environment.installKind = [kind] { return kind; };
        environment.version = [ownBuild]() -> QCoro::Task<VersionRecord> {
            co_return VersionRecord{u"1.4.0"_s, ownBuild};
        };
        // Short enough that the case of a server that holds its answer ends quickly.
        environment.timeout = std::chrono::milliseconds(400);
        return UpdateService(environment);
    }
    // Takes a whole response, not just a manifest, so tests can also publish error statuses,
    // dropped connections and held answers.
    void publish(RawResponse response) { server.answer("GET", "/releases/linux/latest.json", std::move(response)); }
    // Counts the failure entries written since the test began, not since the last check. A log
    // that cannot be read counts as 0.
    static int failureLines()
    {
        const QString log = syncWait(EventLog::readForSubmission()).value_or(QString());
        return int(log.count(u"update.check-failed"_s));
    }

    // Declared before the override because the override needs the server's origin.
    RawHttpServer server;
    UpdateHostsOverride hosts{server.origin(), std::nullopt};
};

TEST_F(UpdateServiceCheckTest, AnswersFromTheManifestOnTheLinuxPath)
{
    publish({200, "OK", "application/json", R"({"build":120,"version":"1.5.0","url":"https://orvane.example/dl"})"});
    const UpdateResult result = syncWait(service().check());
    // The package link stays empty because the manifest has none.
    EXPECT_EQ(result, (UpdateResult{UpdateState::available, u"1.5.0"_s, u"https://orvane.example/dl"_s, {}, 120}));
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_EQ(server.last().method, "GET");
    EXPECT_EQ(server.last().target, "/releases/linux/latest.json");

    // The same manifest gives different answers by own build: 120 equals the published build, so
    // there is nothing newer. The next case has no usable number, counts as 0, and so sees 120 as
    // newer.
    EXPECT_EQ(syncWait(service(u"120"_s).check()).state, UpdateState::upToDate);
    EXPECT_EQ(syncWait(service(u"1.4.0-beta"_s).check()).state, UpdateState::available)
        << "a build number that is not a number counts as 0";
    EXPECT_EQ(failureLines(), 0);
}

TEST_F(UpdateServiceCheckTest, FailuresGiveFailedAndLogAllButAPlainRefusal)
{
    // The last column is the number of log entries the case adds. An error status from the server
    // is a plain refusal and adds none; a 200 answer with an unusable body, a broken connection or
    // a timeout adds one.
    const struct {
        const char *name;
        RawResponse response;
        int lines;
    } cases[] = {
        {"404", {404, "Not Found", "text/plain", "missing"}, 0},
        {"500", {500, "Internal Server Error", "text/plain", ""}, 0},
        {"array body", {200, "OK", "application/json", "[1,2]"}, 1},
        {"string build", {200, "OK", "application/json", R"({"build":"120"})"}, 1},
        {"not JSON", {200, "OK", "text/html", "<html>"}, 1},
        {"dropped connection", {.drop = true}, 1},
        {"no answer in time", {.hold = true}, 1},
    };
    // The log is not cleared between cases, so the expected count is a running total: 0, 0, 1, 2,
    // 3, 4, 5.
    int expectedLines = 0;
    for (const auto &c : cases) {
        publish(c.response);
        EXPECT_EQ(syncWait(service().check()), UpdateResult{UpdateState::failed}) << c.name;
        expectedLines += c.lines;
        EXPECT_EQ(failureLines(), expectedLines) << c.name;
    }
    // The entries carry the exception's type: the string build raises the manifest exception, the
    // held answer the timeout exception.
    const QString log = syncWait(EventLog::readForSubmission()).value_or(QString());
    EXPECT_TRUE(log.contains(u"update.check-failed UpdateManifestException"_s)) << log.toStdString();
    EXPECT_TRUE(log.contains(u"update.check-failed UpdateCheckTimeoutException"_s)) << log.toStdString();
}

TEST_F(UpdateServiceCheckTest, AStoreCopyOrABuildWithoutReleaseHostNeverAsks)
{
    // Build 999 would be newer than either own build used here, so an unsupported result shows
    // that the manifest was not consulted.
    publish({200, "OK", "application/json", R"({"build":999})"});
    EXPECT_EQ(syncWait(service(u"1"_s, InstallKind::msixStore).check()), UpdateResult{UpdateState::unsupported});
    {
        // An empty release host stands for a build without one. The override lives only for this
        // block.
        UpdateHostsOverride none{QString(), std::nullopt};
        EXPECT_EQ(syncWait(service().check()), UpdateResult{UpdateState::unsupported});
    }
    EXPECT_TRUE(server.requests().isEmpty());
    EXPECT_EQ(failureLines(), 0);
}

} // namespace
} // namespace orvane::test
