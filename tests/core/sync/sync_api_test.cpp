/*
 * Drives SyncApi against a local RawHttpServer: a test registers an answer for a method and path,
 * makes a call, then examines the recorded request, the returned value or the exception. The
 * exception type tells where a call failed: SyncApiException for a refusal or, with status 0, the
 * transport, ResponseTypeException for an unusable success body, SyncApiArgumentException for a
 * refused argument and SyncFileException for a local file. The client build is static state of
 * SyncApi, so tests that change it set it back to 0. The last tests cover the network gate for
 * backups and need no server.
 */
#include "core/sync/backup_network.h"
#include "core/sync/build_version.h"
#include "core/sync/client_build.h"
#include "core/sync/sync_api.h"
#include "core/sync/sync_api_exceptions.h"
#include "support/raw_http_server.h"
#include "support/qt_printers.h"
#include "support/sync_wait.h"
#include "support/temp_dir_fixture.h"
#include "sync_api_test_support.h"

#include <QBuffer>
#include <QFile>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

using namespace orvane;
using namespace Qt::Literals::StringLiterals;
using orvane::test::apiError;
using orvane::test::formParts;
using orvane::test::setClientBuild;

namespace {

// The co_return is never reached, but it makes this function a coroutine. The exception is then
// kept in the task and thrown where it is awaited; without it, the throw would happen in the call
// itself.
QCoro::Task<VersionRecord> failingVersion()
{
    throw std::runtime_error("no version resource");
    co_return VersionRecord{};
}

class SyncApiTest : public test::TempDirTest
{
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        // A value other than the default 0, so a header of 77 proves that the configured build was
        // sent.
        setClientBuild(u"77"_s);
    }
    // The build outlives the fixture and its SyncApi, so without this the next test would start
    // with 77.
    void TearDown() override { setClientBuild(u"0"_s); }

    template<typename T> T wait(QCoro::Task<T> task) { return test::syncWait(std::move(task)); }

    // Declared before m_api, which needs its base URL. Members are destroyed in reverse, so the
    // client goes away while the server still exists.
    test::RawHttpServer m_server;
    SyncApi m_api{m_server.baseUrl()};
};

} // namespace

TEST_F(SyncApiTest, JsonRequestsSendTheirMembersInOrderWithTheHeaderSet)
{
    struct Case {
        // One row is one call and the exact bytes it must put on the wire. The target includes the
        // query string.
        const char *name;
        std::function<void(SyncApi &)> call;
        QByteArray method;
        QByteArray target;
        QByteArray body;
        // Left empty for calls that take no access token; the loop then expects no value in the
        // header.
        QByteArray authorization;
    };
    // The KDF parameters are already JSON text and travel as a string, so their quotes appear
    // escaped in the body instead of forming a nested object. Registering and resetting send the
    // same body, hence the shared keysBody.
    const AccountKeys keys{u"a@b.co"_s, u"AH"_s,    u"{\"algo\":\"argon2id\"}"_s, u"PD"_s, u"PR"_s,
                           u"RH"_s,     u"123456"_s};
    const QByteArray keysBody
        = R"({"email":"a@b.co","authHash":"AH","kdfParamsJson":"{\"algo\":\"argon2id\"}",)"
          R"("protectedDek":"PD","protectedDekRecovery":"PR","recoveryAuthHash":"RH","code":"123456"})";
    // Bodies are compared byte for byte, so the member order counts. In "pull excluding" the
    // device id holds a space, "&", "=" and "+", which would split or change the query if sent
    // raw; they must arrive as %20, %26, %3D and %2B.
    const Case cases[] = {
        {"verify",
         [](SyncApi &api) { test::syncWait(api.startEmailVerification(u"a@b.co"_s)); },
         "POST",
         "/orvane/auth/verify/start",
         R"({"email":"a@b.co"})",
         {}},
        {"register",
         [&](SyncApi &api) { test::syncWait(api.registerAccount(keys)); },
         "POST",
         "/orvane/auth/register",
         keysBody,
         {}},
        {"reset",
         [&](SyncApi &api) { test::syncWait(api.resetAccount(keys)); },
         "POST",
         "/orvane/auth/reset",
         keysBody,
         {}},
        {"password",
         [](SyncApi &api) { test::syncWait(api.changePassword(u"T"_s, u"NA"_s, u"ND"_s)); }, "POST",
         "/orvane/auth/password", R"({"newAuthHash":"NA","newProtectedDek":"ND"})", "Bearer T"},
        {"recovery key",
         [](SyncApi &api) { test::syncWait(api.updateRecoveryKey(u"T"_s, u"RH"_s, u"PR"_s)); },
         "POST", "/orvane/auth/recovery-key",
         R"({"recoveryAuthHash":"RH","protectedDekRecovery":"PR"})", "Bearer T"},
        {"sign out",
         [](SyncApi &api) { test::syncWait(api.signOut(u"R"_s)); },
         "POST",
         "/orvane/auth/signout",
         R"({"refreshToken":"R"})",
         {}},
        {"delete account", [](SyncApi &api) { test::syncWait(api.deleteAccount(u"T"_s, u"AH"_s)); },
         "DELETE", "/orvane/account", R"({"authHash":"AH"})", "Bearer T"},
        {"push without name",
         [](SyncApi &api) { test::syncWait(api.push(u"T"_s, u"dev"_s, u"CT"_s)); }, "POST",
         "/orvane/sync/push", R"({"deviceId":"dev","ciphertext":"CT"})", "Bearer T"},
        {"push with name",
         [](SyncApi &api) { test::syncWait(api.push(u"T"_s, u"dev"_s, u"CT"_s, u"Desk"_s)); },
         "POST", "/orvane/sync/push", R"({"deviceId":"dev","ciphertext":"CT","deviceName":"Desk"})",
         "Bearer T"},
        {"snapshot",
         [](SyncApi &api) { test::syncWait(api.pushSnapshot(u"T"_s, u"dev"_s, 42, u"CT"_s)); },
         "POST", "/orvane/sync/snapshot",
         R"({"deviceId":"dev","coveringCursor":42,"ciphertext":"CT"})", "Bearer T"},
        {"put settings", [](SyncApi &api) { test::syncWait(api.putSettings(u"T"_s, u"B64"_s)); },
         "PUT", "/orvane/account/settings", R"({"settings":"B64"})", "Bearer T"},
        {"feedback minimal",
         [](SyncApi &api) { test::syncWait(api.submitFeedback(u"T"_s, u"bug"_s, u"It broke"_s)); },
         "POST", "/orvane/feedback", R"({"category":"bug","message":"It broke"})", "Bearer T"},
        {"feedback full",
         [](SyncApi &api) {
             // Supplies the three optional arguments. The minimal row before it shows that omitted
             // ones are left out of the body, not sent as null or empty strings.
             test::syncWait(api.submitFeedback(u"T"_s, u"idea"_s, u"M"_s, u"1.0+7"_s,
                                               u"windows 10"_s, u"log"_s));
         },
         "POST", "/orvane/feedback",
         R"({"category":"idea","message":"M","appVersion":"1.0+7","platform":"windows 10","diagnosticLog":"log"})",
         "Bearer T"},
        {"pull",
         [](SyncApi &api) { test::syncWait(api.pull(u"T"_s, 5)); },
         "GET",
         "/orvane/sync/pull?after=5",
         {},
         "Bearer T"},
        {"pull excluding",
         [](SyncApi &api) { test::syncWait(api.pull(u"T"_s, 0, u"dev 1&x=+"_s)); },
         "GET",
         "/orvane/sync/pull?after=0&excludeDevice=dev%201%26x%3D%2B",
         {},
         "Bearer T"},
        {"bootstrap before",
         [](SyncApi &api) { test::syncWait(api.getBootstrap(u"T"_s, u"dev"_s, 9)); },
         "GET",
         "/orvane/sync/bootstrap?device=dev&before=9",
         {},
         "Bearer T"},
        {"delete audio",
         [](SyncApi &api) { test::syncWait(api.deleteAudioBackup(u"T"_s, u"ab_1-C"_s)); },
         "DELETE",
         "/orvane/audio/backup/ab_1-C",
         {},
         "Bearer T"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Answers are registered by path alone, so a query is cut off: a target ending in
        // "pull?after=5" is registered as "pull". Without a "?" indexOf gives -1 and the whole
        // target is used.
        const QByteArray path
            = c.target.left(c.target.indexOf('?') < 0 ? c.target.size() : c.target.indexOf('?'));
        // One body serves all rows: it holds the members that the different calls require, and a
        // call ignores those it has no use for.
        m_server.answer(
            c.method, path,
            {.body = R"({"token":"t","cursor":1,"ciphertext":"c","items":[],"accepted":true})"});
        c.call(m_api);
        const test::RawRequest request = m_server.last();
        EXPECT_EQ(request.method, c.method);
        EXPECT_EQ(request.target, c.target);
        EXPECT_EQ(request.body, c.body);
        // Sent on the GET rows and on deletes without a body as well.
        EXPECT_EQ(request.header("Content-Type"), "application/json");
        EXPECT_EQ(request.header("X-Orvane-Client"), "77");
        EXPECT_EQ(request.header("Authorization"), c.authorization);
        const QList<QByteArray> names = request.headerNames();
        const qsizetype type = names.indexOf("content-type");
        const qsizetype client = names.indexOf("x-orvane-client");
        // indexOf gives -1 for a missing name, which would pass this comparison, but the value
        // checks above have already shown both headers to be there.
        EXPECT_LT(type, client);
        if (!c.authorization.isEmpty()) {
            EXPECT_LT(client, names.indexOf("authorization"));
        }
    }
}

TEST_F(SyncApiTest, AnswersWithoutOptionalMembersTakeTheirDefaults)
{
    // refreshToken is missing and syncEpoch is null; both read as an empty string, so a caller
    // needs just one test for "not given".
    m_server.answer("POST", "/orvane/auth/refresh", {.body = R"({"token":"A","syncEpoch":null})"});
    const TokenPair pair = wait(m_api.refresh(u"R"_s));
    EXPECT_EQ(pair.token, u"A"_s);
    EXPECT_TRUE(pair.refreshToken.isEmpty());
    EXPECT_TRUE(pair.syncEpoch.isEmpty());

    m_server.answer("POST", "/orvane/auth/login",
                    {.body = R"({"token":"A","kdfParamsJson":"{}","protectedDek":"P",)"
                             R"("protectedDekRecovery":"Q","refreshToken":"R","syncEpoch":"e2"})"});
    const LoginResult login = wait(m_api.login(u"a@b.co"_s, u"H"_s));
    EXPECT_EQ(login.protectedDek, u"P"_s);
    EXPECT_EQ(login.protectedDekRecovery, u"Q"_s);
    EXPECT_EQ(login.refreshToken, u"R"_s);
    EXPECT_EQ(login.syncEpoch, u"e2"_s);

    m_server.answer(
        "GET", "/orvane/sync/pull",
        {.body = R"({"items":[{"cursor":3,"ciphertext":"x"},{"cursor":4.9,"ciphertext":"y"}]})"});
    const PullPage page = wait(m_api.pull(u"T"_s, 2));
    ASSERT_EQ(page.items.size(), 2);
    EXPECT_EQ(page.items[0].cursor, 3);
    // A fractional cursor is cut, so 4.9 becomes 4 and not 5.
    EXPECT_EQ(page.items[1].cursor, 4);
    EXPECT_EQ(page.items[1].ciphertext, u"y"_s);
    // A flag that is left out reads as false.
    EXPECT_FALSE(page.hasMore || page.snapshotDue || page.bootstrapRequired);

    // An empty body, an object without a cursor and a null cursor all mean that there is no
    // snapshot, and none of them is an error.
    for (const QByteArray &body :
         {QByteArray(), QByteArray("{}"), QByteArray(R"({"cursor":null})")}) {
        m_server.answer("GET", "/orvane/sync/bootstrap", {.body = body});
        EXPECT_FALSE(wait(m_api.getBootstrap(u"T"_s, u"d"_s)).has_value()) << body.toStdString();
    }
    m_server.answer("GET", "/orvane/sync/bootstrap", {.body = R"({"cursor":12,"ciphertext":"s"})"});
    const auto snapshot = wait(m_api.getBootstrap(u"T"_s, u"d"_s));
    ASSERT_TRUE(snapshot.has_value());
    EXPECT_EQ(snapshot->cursor, 12);

    m_server.answer("POST", "/orvane/sync/snapshot", {.body = "{}"});
    // Without "accepted" the snapshot counts as not taken.
    EXPECT_FALSE(wait(m_api.pushSnapshot(u"T"_s, u"d"_s, 1, u"c"_s)));

    m_server.answer("GET", "/orvane/account/settings", {.body = R"({"settings":null})"});
    EXPECT_FALSE(wait(m_api.getSettings(u"T"_s)).has_value());

    m_server.answer("GET", "/orvane/audio/backup", {.body = "{}"});
    // A listing without "items" is simply empty. pull() is stricter and treats the same omission
    // as a malformed answer.
    EXPECT_TRUE(wait(m_api.listAudioBackups(u"T"_s)).isEmpty());
    m_server.answer(
        "GET", "/orvane/attachments",
        {.body = R"({"items":[{"id":"a","noteId":"n"},{"id":"b","noteId":"m","size":9}]})"});
    const QList<BackupItem> items = wait(m_api.listAttachments(u"T"_s));
    ASSERT_EQ(items.size(), 2);
    // The size is optional in a listing and becomes 0 when left out.
    EXPECT_EQ(items[0].size, 0);
    EXPECT_EQ(items[1].noteId, u"m"_s);
    EXPECT_EQ(items[1].size, 9);
}

TEST_F(SyncApiTest, EmptySuccessBodiesYieldAnEmptyObject)
{
    // Covers both kinds of empty success: a 204 and, for the sign-out, an ordinary success with no
    // body. Neither call needs a member of the answer, so the empty object is enough.
    m_server.answer("DELETE", "/orvane/account", {.status = 204, .reason = "No Content"});
    EXPECT_NO_THROW(wait(m_api.deleteAccount(u"T"_s, u"H"_s)));
    m_server.answer("POST", "/orvane/auth/signout", {.body = {}});
    EXPECT_NO_THROW(wait(m_api.signOut(u"R"_s)));
}

TEST_F(SyncApiTest, RefusalsCarryTheErrorMemberOrTheReasonPhrase)
{
    struct Case {
        const char *name;
        test::RawResponse response;
        int status;
        QString error;
    };
    // The text comes from "error" only if the body is a JSON object and that member is a string;
    // otherwise the reason phrase is used, as for {"error":5}, which gives "Too Many". The phrases
    // are partly invented, such as "Gateway Went Away", to prove that they are read from the
    // answer and not from a table of status texts.
    const Case cases[] = {
        {"error code",
         {.status = 400, .reason = "Bad Request", .body = R"({"error":"invalid_code"})"},
         400,
         u"invalid_code"_s},
        {"html page",
         {.status = 502,
          .reason = "Gateway Went Away",
          .contentType = "text/html",
          .body = "<html><body>Bad gateway</body></html>"},
         502,
         u"Gateway Went Away"_s},
        {"error not a string",
         {.status = 429, .reason = "Too Many", .body = R"({"error":5})"},
         429,
         u"Too Many"_s},
        {"not an object",
         {.status = 401, .reason = "Unauthorized", .body = R"(["error"])"},
         401,
         u"Unauthorized"_s},
        {"empty", {.status = 503, .reason = "Service Unavailable"}, 503, u"Service Unavailable"_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        m_server.answer("POST", "/orvane/auth/verify/start", c.response);
        const SyncApiException error
            = apiError([&] { wait(m_api.startEmailVerification(u"a@b.co"_s)); });
        EXPECT_EQ(error.status(), c.status);
        EXPECT_EQ(error.error(), c.error);
    }
    // Pins the layout of what(), with the status in brackets before the error text.
    EXPECT_STREQ(SyncApiException(400, u"invalid_code"_s).what(),
                 "SyncApiException(400): invalid_code");
}

TEST_F(SyncApiTest, UploadAndDownloadRefusalsCarryTheBodyText)
{
    const QString file = path(u"rec.m4a"_s);
    {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("audio");
    }
    // The refusal has no body. Uploads then report the fixed text "request failed", where the JSON
    // calls would give the reason phrase.
    m_server.answer("POST", "/orvane/audio/backup", {.status = 413, .reason = "Payload Too Large"});
    SyncApiException error = apiError([&] { wait(m_api.uploadAudioBackup(u"T"_s, u"n"_s, file)); });
    EXPECT_EQ(error.status(), 413);
    EXPECT_EQ(error.error(), u"request failed"_s);

    // A body that is not JSON is passed on whole, markup included.
    m_server.answer(
        "POST", "/orvane/attachments",
        {.status = 500, .reason = "Oops", .contentType = "text/html", .body = "<p>down</p>"});
    error = apiError([&] { wait(m_api.uploadAttachment(u"T"_s, u"a1"_s, u"n"_s, "img")); });
    EXPECT_EQ(error.status(), 500);
    EXPECT_EQ(error.error(), u"<p>down</p>"_s);

    // A JSON body still gives just its "error" member here.
    m_server.answer("GET", "/orvane/attachments/a1",
                    {.status = 404, .reason = "Not Found", .body = R"({"error":"not_found"})"});
    error = apiError([&] { wait(m_api.downloadAttachment(u"T"_s, u"a1"_s)); });
    EXPECT_EQ(error.status(), 404);
    EXPECT_EQ(error.error(), u"not_found"_s);

    m_server.answer(
        "GET", "/orvane/audio/backup/b1",
        {.status = 403, .reason = "Forbidden", .contentType = "text/html", .body = "<h1>no</h1>"});
    QBuffer sink;
    sink.open(QIODevice::WriteOnly);
    error = apiError([&] { wait(m_api.downloadAudioBackup(u"T"_s, u"b1"_s, &sink)); });
    EXPECT_EQ(error.status(), 403);
    EXPECT_EQ(error.error(), u"<h1>no</h1>"_s);
    // The error page belongs in the exception alone. Written to the device, it would end up in the
    // file the caller is restoring.
    EXPECT_TRUE(sink.data().isEmpty());
}

TEST_F(SyncApiTest, MalformedSuccessAnswersAreTypeErrorsNotServiceErrors)
{
    struct Case {
        const char *name;
        QByteArray path;
        QByteArray body;
        std::function<void(SyncApi &)> call;
    };
    // All of these arrive as successes that cannot be used. An optional member may be missing but
    // must not have the wrong type: hasMore may be left out, yet "yes" is refused, and the cursor
    // "5" is not converted to a number. The login row lacks protectedDekRecovery, which is
    // required.
    const Case cases[] = {
        {"not json", "/orvane/auth/refresh", "<html>",
         [](SyncApi &a) { test::syncWait(a.refresh(u"R"_s)); }},
        {"a list", "/orvane/auth/refresh", "[1]",
         [](SyncApi &a) { test::syncWait(a.refresh(u"R"_s)); }},
        {"no token", "/orvane/auth/refresh", R"({"refreshToken":"R"})",
         [](SyncApi &a) { test::syncWait(a.refresh(u"R"_s)); }},
        {"login without key", "/orvane/auth/login",
         R"({"token":"A","kdfParamsJson":"{}","protectedDek":"P"})",
         [](SyncApi &a) { test::syncWait(a.login(u"e"_s, u"h"_s)); }},
        {"cursor as text", "/orvane/sync/push", R"({"cursor":"5"})",
         [](SyncApi &a) { test::syncWait(a.push(u"T"_s, u"d"_s, u"c"_s)); }},
        {"items missing", "/orvane/sync/pull", R"({"hasMore":true})",
         [](SyncApi &a) { test::syncWait(a.pull(u"T"_s, 0)); }},
        {"flag as text", "/orvane/sync/pull", R"({"items":[],"hasMore":"yes"})",
         [](SyncApi &a) { test::syncWait(a.pull(u"T"_s, 0)); }},
        {"upload without id", "/orvane/attachments", R"({"size":3})",
         [](SyncApi &a) { test::syncWait(a.uploadAttachment(u"T"_s, u"a"_s, u"n"_s, "x")); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Of the paths in the table, pull is the one fetched with GET, and the server matches
        // answers by method as well as path.
        const QByteArray method = c.path.endsWith("pull") ? "GET" : "POST";
        m_server.answer(method, c.path, {.body = c.body});
        EXPECT_THROW(c.call(m_api), ResponseTypeException);
    }
}

TEST_F(SyncApiTest, TransportFailuresAndAClosedClientHaveStatusZero)
{
    // The server drops the connection instead of answering, so there is no HTTP status to report
    // and 0 takes its place.
    m_server.answer("POST", "/orvane/auth/signout", {.drop = true});
    SyncApiException error = apiError([&] { wait(m_api.signOut(u"R"_s)); });
    EXPECT_EQ(error.status(), 0);
    EXPECT_TRUE(error.error().startsWith(u"network error: "_s)) << error.what();

    // Port 1 on the local machine normally has no listener, so the connection itself fails.
    SyncApi unreachable(u"http://127.0.0.1:1/orvane"_s);
    error = apiError([&] { wait(unreachable.signOut(u"R"_s)); });
    EXPECT_EQ(error.status(), 0);
    EXPECT_TRUE(error.error().startsWith(u"network error: "_s)) << error.what();

    // A call on a closed client fails in the same form as a lost connection, so callers can treat
    // both alike.
    m_api.close();
    error = apiError([&] { wait(m_api.signOut(u"R"_s)); });
    EXPECT_EQ(error.status(), 0);
    EXPECT_TRUE(error.error().startsWith(u"network error: "_s));
}

TEST_F(SyncApiTest, ClosingOrDestroyingTheClientEndsRequestsInFlight)
{
    // The server holds the answer back, so only closing the client can end the wait.
    m_server.answer("POST", "/orvane/auth/signout", {.hold = true});
    // QCoro tasks start running when they are created, so the request is under way before the
    // timer closes the client.
    auto pending = m_api.signOut(u"R"_s);
    QTimer::singleShot(50, [this] { m_api.close(); });
    SyncApiException error = apiError([&] { wait(std::move(pending)); });
    EXPECT_EQ(error.status(), 0);
    EXPECT_TRUE(error.error().startsWith(u"network error: "_s)) << error.what();

    auto api = std::make_unique<SyncApi>(m_server.baseUrl());
    auto orphaned = api->signOut(u"R"_s);
    // Here the client object itself is destroyed while its task is still suspended. The task must
    // end with an error and must not depend on the object any more.
    QTimer::singleShot(50, [&api] { api.reset(); });
    error = apiError([&] { wait(std::move(orphaned)); });
    EXPECT_EQ(error.status(), 0);
}

TEST_F(SyncApiTest, UploadsAreMultipartWithTheirFieldsAndFileNames)
{
    // 300 KiB, so the upload is well beyond a tiny body that would fit in a single packet. The
    // comparison below expects all of it back.
    const QByteArray audio(300 * 1024, 'a');
    const QString file = path(u"note-1.m4a"_s);
    {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(audio);
    }
    m_server.answer("POST", "/orvane/audio/backup", {.body = R"({"id":"ab12"})"});
    const BackupUpload upload = wait(m_api.uploadAudioBackup(u"T"_s, u"note-1"_s, file));
    EXPECT_EQ(upload.id, u"ab12"_s);
    // The answer left out the size, which reads as 0. The id is different: an upload answer
    // without it is refused as malformed.
    EXPECT_EQ(upload.size, 0);
    test::RawRequest request = m_server.last();
    EXPECT_TRUE(request.header("Content-Type").startsWith("multipart/form-data"));
    EXPECT_EQ(request.header("Authorization"), "Bearer T");
    EXPECT_EQ(request.header("X-Orvane-Client"), "77");
    auto parts = formParts(request);
    ASSERT_EQ(parts.size(), 2);
    EXPECT_EQ(parts[0].first, R"(form-data; name="noteId")");
    EXPECT_EQ(parts[0].second, "note-1");
    // The part carries the bare name of the file, not its path on this device.
    EXPECT_EQ(parts[1].first, R"(form-data; name="audio"; filename="note-1.m4a")");
    EXPECT_EQ(parts[1].second, audio);

    m_server.answer("POST", "/orvane/attachments", {.body = R"({"id":"a9","size":3.7})"});
    // A fractional size is cut, so 3.7 becomes 3.
    EXPECT_EQ(wait(m_api.uploadAttachment(u"T"_s, u"a9"_s, u"n2"_s, "png")).size, 3);
    parts = formParts(m_server.last());
    ASSERT_EQ(parts.size(), 3);
    EXPECT_EQ(parts[0].first, R"(form-data; name="id")");
    EXPECT_EQ(parts[0].second, "a9");
    EXPECT_EQ(parts[1].second, "n2");
    // An attachment is handed over as bytes and has no file name of its own, so its id takes that
    // place.
    EXPECT_EQ(parts[2].first, R"(form-data; name="data"; filename="a9")");
    EXPECT_EQ(parts[2].second, "png");

    // A quote in the file name cannot end the header's value early.
    const QString quoted = path(u"say \"hi\".m4a"_s);
    ASSERT_TRUE(QFile::copy(file, quoted));
    m_server.answer("POST", "/orvane/audio/backup", {.body = R"({"id":"ab13"})"});
    wait(m_api.uploadAudioBackup(u"T"_s, u"n"_s, quoted));
    parts = formParts(m_server.last());
    ASSERT_EQ(parts.size(), 2);
    // Each quote is written as %22, the way browsers encode form file names, so the name stays a
    // single quoted value.
    EXPECT_EQ(parts[1].first, R"(form-data; name="audio"; filename="say %22hi%22.m4a")");

    // A file that cannot be read is a local problem and gets its own exception type, not a
    // SyncApiException.
    EXPECT_THROW(wait(m_api.uploadAudioBackup(u"T"_s, u"n"_s, path(u"absent.m4a"_s))),
                 SyncFileException);
}

TEST_F(SyncApiTest, DownloadsStreamIntoTheDeviceOrReturnTheBytes)
{
    // The extra 17 bytes keep the length from being a multiple of a usual buffer size, so the last
    // piece is a short one.
    QByteArray body(3 * 1024 * 1024 + 17, Qt::Uninitialized);
    // The pattern repeats every 251 bytes, a prime, so it does not line up with power-of-two
    // buffers. A lost, doubled or swapped piece would change the contents.
    for (qsizetype i = 0; i < body.size(); ++i)
        body[i] = char(i * 31 % 251);
    m_server.answer("GET", "/orvane/audio/backup/b_1",
                    {.contentType = "application/octet-stream", .body = body});
    QFile sink(path(u"restored.oab"_s));
    ASSERT_TRUE(sink.open(QIODevice::WriteOnly));
    wait(m_api.downloadAudioBackup(u"T"_s, u"b_1"_s, &sink));
    // Closing flushes the bytes QFile still buffers, and the file has to be reopened for reading
    // anyway.
    sink.close();
    ASSERT_TRUE(sink.open(QIODevice::ReadOnly));
    // Compared inside the macro's argument so that a failure prints false and not 3 MiB of data.
    EXPECT_EQ(sink.readAll() == body, true);
    EXPECT_EQ(m_server.last().header("Authorization"), "Bearer T");
    // Downloads send no Content-Type, unlike the JSON calls, which send it even with GET.
    EXPECT_TRUE(m_server.last().header("Content-Type").isEmpty());

    m_server.answer("GET", "/orvane/attachments/a-2",
                    {.contentType = "application/octet-stream", .body = "bytes"});
    EXPECT_EQ(wait(m_api.downloadAttachment(u"T"_s, u"a-2"_s)), "bytes");
}

class ReviewFixAttachmentDownload : public SyncApiTest
{
};

TEST_F(ReviewFixAttachmentDownload, ABodyOverTheCapIsRefusedWhileReading)
{
    // The largest sealed image: 10 MiB of image, a 12-byte nonce and a 16-byte tag.
    const qint64 cap = SyncApi::kMaxAttachmentBytes + 28;
    // Exactly at the limit and still accepted; one byte more is refused below.
    const QByteArray largest(cap, 'x');
    m_server.answer("GET", "/orvane/attachments/largest",
                    {.contentType = "application/octet-stream", .body = largest});
    EXPECT_EQ(wait(m_api.downloadAttachment(u"T"_s, u"largest"_s)).size(), cap);

    // With a length the excess is known from the headers. Without one it shows only while the body
    // is read, so the client has to count as it goes.
    for (const bool announced : {true, false}) {
        SCOPED_TRACE(announced ? "with a length" : "without a length");
        m_server.answer("GET", "/orvane/attachments/huge",
                        {.contentType = "application/octet-stream",
                         .body = QByteArray(cap + 1, 'y'),
                         .noLength = !announced});
        const SyncApiException error = apiError([&] { wait(m_api.downloadAttachment(u"T"_s, u"huge"_s)); });
        // The service did answer with success, so the status stays 200 although the client refused
        // the body. The error text names the limit in bytes.
        EXPECT_EQ(error.status(), 200);
        EXPECT_TRUE(error.error().contains(QString::number(cap))) << error.error().toStdString();
    }
}

TEST_F(SyncApiTest, IdsOutsideTheirPatternNeverReachAUrl)
{
    // An id becomes part of the path, where a slash, ".." or a percent sign could make it point at
    // another resource. It must be non-empty and at most 128 characters long, so 129 is one too
    // many.
    const QString bad[]
        = {u""_s, u"../account"_s, u"a/b"_s, u"a b"_s, u"a%2F"_s, u"\u00e9"_s, QString(129, u'a')};
    for (const QString &id : bad) {
        SCOPED_TRACE(id.toStdString());
        EXPECT_THROW(wait(m_api.downloadAttachment(u"T"_s, id)), SyncApiArgumentException);
        EXPECT_THROW(wait(m_api.deleteAudioBackup(u"T"_s, id)), SyncApiArgumentException);
    }
    // The ids are checked before anything is sent: not one of the calls above reached the server.
    EXPECT_TRUE(m_server.requests().isEmpty());
    // 128 characters is the longest id allowed and must still go through.
    m_server.answer("DELETE", "/orvane/attachments/" + QByteArray(128, 'a'), {});
    EXPECT_NO_THROW(wait(m_api.deleteAttachment(u"T"_s, QString(128, u'a'))));
}

TEST(SyncApiBaseUrl, HttpsOrLoopbackHttpOnly)
{
    EXPECT_EQ(accountServiceBaseUrl(), u"https://account.orvane.app/orvane"_s);
    // Without an argument the client uses the public service.
    EXPECT_EQ(SyncApi().baseUrl(), accountServiceBaseUrl());
    // Plain HTTP is accepted for the local machine only: by name, in the IPv6 form and for the
    // whole 127 block, not just its first host.
    for (const QString &url :
         {u"https://example.com/orvane/"_s, u"http://127.0.0.1:8080/orvane"_s,
          u"http://localhost:1/orvane"_s, u"http://[::1]:5/orvane"_s, u"http://127.1.2.3/x"_s}) {
        SCOPED_TRACE(url.toStdString());
        EXPECT_NO_THROW(SyncApi{url});
    }
    // The slash at the end is dropped, because the request paths are appended with a slash of
    // their own.
    EXPECT_EQ(SyncApi(u"https://example.com/orvane/"_s).baseUrl(), u"https://example.com/orvane"_s);
    // Plain HTTP is refused even for a host on a private network, and another scheme even for the
    // local machine. A query is refused too, since a path appended after it would become part of
    // the query.
    for (const QString &url :
         {u"http://example.com/orvane"_s, u"http://10.0.0.1/orvane"_s, u"ftp://127.0.0.1/orvane"_s,
          u"orvane"_s, u""_s, u"https://example.com/orvane?x=1"_s}) {
        SCOPED_TRACE(url.toStdString());
        EXPECT_THROW(SyncApi{url}, SyncApiArgumentException);
    }
}

TEST(SyncApiClientBuild, HeaderCarriesTheNormalisedBuildAndFailuresKeepIt)
{
    struct Case {
        QString text;
        qint64 build;
    };
    // Leading zeros vanish, so "0012" is 12. Text that is not a whole number becomes 0, and so
    // does the row of 20 nines, which exceeds the largest qint64 with its 19 digits.
    for (const Case &c : {Case{u"87"_s, 87}, Case{u"0012"_s, 12}, Case{u"abc"_s, 0}, Case{u""_s, 0},
                          Case{u"1.5"_s, 0}, Case{u"99999999999999999999"_s, 0}}) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(normalizedBuildOf({u"1.0.0"_s, c.text}), c.build);
    }

    test::RawHttpServer server;
    SyncApi api(server.baseUrl());
    server.answer("POST", "/orvane/auth/signout", {});
    // An unusable build still sends the header, with 0 as its value.
    setClientBuild(u"not-a-number"_s);
    test::syncWait(api.signOut(u"R"_s));
    EXPECT_EQ(server.last().header("X-Orvane-Client"), "0");

    setClientBuild(u"31"_s);
    // The version query throws, but loadClientBuild does not pass that on and keeps the 31 set
    // before. Falling back to 0 would drop a build that is already known.
    test::syncWait(SyncApi::loadClientBuild(failingVersion));
    EXPECT_EQ(SyncApi::clientBuild(), 31);
    test::syncWait(api.signOut(u"R"_s));
    EXPECT_EQ(server.last().header("X-Orvane-Client"), "31");
    setClientBuild(u"0"_s);

    EXPECT_FALSE(test::syncWait(storeGovernedInstall()));
}

TEST(ReviewFixClientBuild, TheBuildConfiguredByCMakeIsLoadedAndSent)
{
    const VersionRecord record = test::syncWait(platformVersionRecord());
    EXPECT_EQ(record.version, QString::fromUtf16(kBuildVersion));
    EXPECT_FALSE(record.version.isEmpty());
    EXPECT_EQ(record.buildNumber, QString::fromUtf16(kBuildNumber));
    // toLongLong gives 0 for text that is not a number, so the check below catches a malformed
    // build number as well as a missing one.
    const qint64 configured = QString::fromUtf16(kBuildNumber).toLongLong();
    EXPECT_GT(configured, 0) << "a build of 0 reads as \"no build\" to the service";

    test::RawHttpServer server;
    SyncApi api(server.baseUrl());
    server.answer("POST", "/orvane/auth/signout", {});
    // Starts from 0 so that the configured number can only come from the load that follows, which
    // here uses the default version query.
    setClientBuild(u"0"_s);
    test::syncWait(SyncApi::loadClientBuild());
    EXPECT_EQ(SyncApi::clientBuild(), configured);
    test::syncWait(api.signOut(u"R"_s));
    EXPECT_EQ(server.last().header("X-Orvane-Client"), QByteArray::number(configured));
    setClientBuild(u"0"_s);
}

TEST(SyncApiNetworkGate, AnyConnectionAllowsBackupsWhateverTheCellularFlag)
{
    using C = ConnectivityResult;
    struct Case {
        QList<C> results;
        bool allowed;
    };
    // One entry other than none is enough, as in {none, ethernet}. An empty list counts as being
    // offline.
    const Case cases[] = {
        {{}, false},         {{C::none}, false}, {{C::none, C::none}, false},
        {{C::mobile}, true}, {{C::wifi}, true},  {{C::none, C::ethernet}, true},
        {{C::vpn}, true},    {{C::other}, true},
    };
    for (const Case &c : cases) {
        // Both values of the flag must give the same result, so a mobile connection is allowed
        // even with the flag off.
        EXPECT_EQ(backupConnectivityAllows(c.results, false), c.allowed);
        EXPECT_EQ(backupConnectivityAllows(c.results, true), c.allowed);
    }
}

namespace {
QCoro::Task<QList<ConnectivityResult>> offline()
{
    co_return QList<ConnectivityResult>{ConnectivityResult::none};
}
// The throw sits inside a coroutine because of the co_return after it, so the failure appears when
// the gate awaits the query, as with a real backend.
QCoro::Task<QList<ConnectivityResult>> queryFails()
{
    throw std::runtime_error("no backend");
    co_return {};
}
} // namespace

TEST(SyncApiNetworkGate, AFailedQueryAllowsAndOfflineRefuses)
{
    // A failed query says nothing about the connection, so the backup may try. It is held back
    // only when the query positively reports that there is none.
    EXPECT_TRUE(test::syncWait(backupNetworkAllowed(false, queryFails)));
    EXPECT_FALSE(test::syncWait(backupNetworkAllowed(false, offline)));
    // Whatever this machine reports, the platform query answers without hanging.
    test::syncWait(backupNetworkAllowed(false));
}
