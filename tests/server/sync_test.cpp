/*
 * Drives the sync routes over HTTP: push adds a changeset and answers with its cursor, pull reads
 * changesets after a cursor, snapshot stores a state covering a cursor, and bootstrap hands a
 * snapshot back. The tests keep the cursors that pushes return and use them as positions in later
 * requests, so they depend on the cursors' order and not on exact values. Each test registers its
 * own account, which keeps its changesets apart from those of the others.
 */
#include "service_fixture.h"

#include <gtest/gtest.h>

using namespace orvane::test;
using nlohmann::json;

namespace {

class AccountServiceSync : public AccountServiceFixture
{
};

// One pull answer, reduced to what the paging test compares. Both vectors are filled in the same
// loop, so an index means the same item in each.
struct Page {
    std::vector<int64_t> cursors;
    std::vector<std::string> texts;
    bool hasMore = false;
    bool snapshotDue = false;
    bool bootstrapRequired = false;
};

} // namespace

TEST_F(AccountServiceSync, RefusesClientsBelowTheMinimumBuild)
{
    const Session session = registerAccount("build@example.com");
    // A complete push body: the same text gets 200 once the build is accepted, so a 426 can be
    // down to the header alone.
    const std::string body = json{{"deviceId", "d"}, {"ciphertext", "c"}}.dump();
    struct Case {
        const char *name;
        std::map<std::string, std::string> headers;
        int status;
    };
    // 99 and 100 sit on either side of the limit, so an off-by-one in the comparison fails one of
    // the two rows.
    const Case cases[] = {
        {"no client header", {}, 426},
        {"below the minimum", {{"X-Orvane-Client", "99"}}, 426},
        {"not a number", {{"X-Orvane-Client", "1.0"}}, 426},
        {"at the minimum", {{"X-Orvane-Client", "100"}}, 200},
        {"above the minimum", {{"X-Orvane-Client", "4711"}}, 200},
    };
    for (const auto &c : cases) {
        // The table is const, so the token goes into a copy. Every row is signed in, which keeps a
        // missing login from being the cause of a refusal.
        auto headers = c.headers;
        headers["Authorization"] = "Bearer " + session.token;
        const auto answer = m_http->request("POST", "/orvane/sync/push", body, headers);
        EXPECT_EQ(answer.status, c.status) << c.name;
        if (c.status == 426) {
            EXPECT_FALSE(answer.error().empty()) << c.name;
        }
    }
    // Routes outside sync do not ask for a build.
    EXPECT_EQ(m_http->get("/orvane/pro/usage", session.token).status, 200);
}

TEST_F(AccountServiceSync, PullPagesInCursorOrderLeavingOutTheExcludedDevice)
{
    const Session session = registerAccount("pages@example.com");
    std::vector<int64_t> fromB;
    int64_t previous = 0;
    for (int i = 0; i < 250; ++i) {
        // Even numbers come from device-a and odd ones from device-b, 125 each. The page sizes
        // expected below follow from this.
        const std::string device = i % 2 == 0 ? "device-a" : "device-b";
        const auto answer = push(session.token, device, "change-" + std::to_string(i));
        ASSERT_EQ(answer.status, 200) << answer.body;
        const int64_t cursor = answer.json()["cursor"].get<int64_t>();
        // Strictly greater, so a repeated cursor fails too. Starting from 0 also requires the
        // first cursor to be positive, otherwise a pull with after=0 would miss it.
        EXPECT_GT(cursor, previous);
        previous = cursor;
        if (device == "device-b")
            fromB.push_back(cursor);
    }

    // Follows the feed as a client would, page by page. It checks with EXPECT because ASSERT needs
    // a function returning void, and this lambda returns the pages.
    const auto pullAll = [&](const std::string &exclude) {
        std::vector<Page> pages;
        int64_t after = 0;
        // At most three pages are expected; the cap ends the loop if the service keeps reporting
        // more.
        while (pages.size() < 10) {
            std::string query = "/orvane/sync/pull?after=" + std::to_string(after);
            if (!exclude.empty())
                query += "&excludeDevice=" + exclude;
            const auto answer = syncGet(query, session.token);
            EXPECT_EQ(answer.status, 200) << answer.body;
            const auto body = answer.json();
            Page page;
            for (const auto &item : body["items"]) {
                page.cursors.push_back(item["cursor"].get<int64_t>());
                page.texts.push_back(item["ciphertext"].get<std::string>());
            }
            page.hasMore = body["hasMore"].get<bool>();
            page.snapshotDue = body["snapshotDue"].get<bool>();
            pages.push_back(page);
            // An empty page must end the loop as well: it has no last cursor to go on from, and
            // back() on an empty vector is undefined.
            if (!page.hasMore || page.cursors.empty())
                break;
            after = page.cursors.back();
        }
        return pages;
    };

    const auto excluding = pullAll("device-a");
    // Fatal on a mismatch, because the lines below index both pages.
    ASSERT_EQ(excluding.size(), 2u);
    EXPECT_EQ(excluding[0].cursors.size(), 100u);
    EXPECT_TRUE(excluding[0].hasMore);
    // 125 changesets from device-b in pages of 100 leave 25 for the second page.
    EXPECT_EQ(excluding[1].cursors.size(), 25u);
    EXPECT_FALSE(excluding[1].hasMore);
    std::vector<int64_t> pulled = excluding[0].cursors;
    pulled.insert(pulled.end(), excluding[1].cursors.begin(), excluding[1].cursors.end());
    // One comparison covers order, gaps and repeats, including those at the page boundary.
    EXPECT_EQ(pulled, fromB);
    // Number 0 came from the excluded device, so the first text left is number 1.
    EXPECT_EQ(excluding[0].texts.front(), "change-1");

    const auto everything = pullAll("");
    ASSERT_EQ(everything.size(), 3u);
    EXPECT_EQ(everything[0].cursors.size(), 100u);
    EXPECT_EQ(everything[1].cursors.size(), 100u);
    EXPECT_EQ(everything[2].cursors.size(), 50u);
    EXPECT_TRUE(everything[1].hasMore);
    EXPECT_FALSE(everything[2].hasMore);
    // `after` is exclusive: the last item of one page must not return as the first of the next.
    EXPECT_LT(everything[0].cursors.back(), everything[1].cursors.front());
    // 250 changesets and no snapshot yet: the service asks for one.
    EXPECT_TRUE(everything[2].snapshotDue);
}

TEST_F(AccountServiceSync, AccountsSeeOnlyTheirOwnChangesets)
{
    const Session a = registerAccount("a@example.com");
    const Session b = registerAccount("b@example.com");
    ASSERT_EQ(push(a.token, "d", "for-a").status, 200);
    const auto pulled = syncGet("/orvane/sync/pull?after=0", b.token).json();
    EXPECT_TRUE(pulled["items"].empty());
    EXPECT_FALSE(pulled["hasMore"].get<bool>());
    // An account with no changesets is simply up to date. It must not be sent to bootstrap, for it
    // has nothing to fetch there.
    EXPECT_FALSE(pulled["bootstrapRequired"].get<bool>());
}

TEST_F(AccountServiceSync, BootstrapBeforeACursorGivesTheNextOlderSnapshot)
{
    const Session session = registerAccount("snap@example.com");
    std::vector<int64_t> cursors;
    // Index i holds the cursor of the changeset "c" plus i, so the checks below can name positions
    // by index.
    for (int i = 0; i < 6; ++i)
        cursors.push_back(push(session.token, "device-a", "c" + std::to_string(i)).json()["cursor"].get<int64_t>());
    EXPECT_EQ(syncGet("/orvane/sync/bootstrap?device=device-a", session.token).json(), json::object());

    // The order must rise, because a snapshot no newer than the stored ones is turned down. Using
    // odd indices leaves cursors[4] as a real push without a snapshot.
    for (int i : {1, 3, 5})
        ASSERT_EQ(pushSnapshot(session.token, cursors[i], "snapshot-" + std::to_string(i)).json()["accepted"], true);
    // Not newer than what is there, or covering pushes that never happened.
    EXPECT_EQ(pushSnapshot(session.token, cursors[4], "late").json()["accepted"], false);
    EXPECT_EQ(pushSnapshot(session.token, cursors[5] + 1000, "future").status, 400);

    const auto newest = syncGet("/orvane/sync/bootstrap?device=device-b", session.token).json();
    EXPECT_EQ(newest["cursor"], cursors[5]);
    EXPECT_EQ(newest["ciphertext"], "snapshot-5");
    // `before` is exclusive: asking with the cursor of snapshot 5 gives snapshot 3, so a client
    // can walk back by passing on each cursor it receives.
    const auto older
        = syncGet("/orvane/sync/bootstrap?device=device-b&before=" + std::to_string(cursors[5]), session.token).json();
    EXPECT_EQ(older["cursor"], cursors[3]);
    EXPECT_EQ(older["ciphertext"], "snapshot-3");
    const auto oldest
        = syncGet("/orvane/sync/bootstrap?device=device-b&before=" + std::to_string(cursors[3]), session.token).json();
    EXPECT_EQ(oldest["cursor"], cursors[1]);
    // Past the oldest snapshot the answer is an empty object, which ends the walk.
    EXPECT_EQ(
        syncGet("/orvane/sync/bootstrap?device=device-b&before=" + std::to_string(cursors[1]), session.token).json(),
        json::object());
}

TEST_F(AccountServiceSync, ChangesetsBehindTheKeptSnapshotsAreCollectedAndDemandABootstrap)
{
    const Session session = registerAccount("gc@example.com");
    std::vector<int64_t> cursors;
    for (int i = 0; i < 8; ++i)
        cursors.push_back(push(session.token, "device-a", "c" + std::to_string(i)).json()["cursor"].get<int64_t>());
    // The fourth snapshot pushes out the one at index 1, which makes cursors[3] the oldest
    // position a client can still continue from.
    for (int i : {1, 3, 5, 7})
        ASSERT_EQ(pushSnapshot(session.token, cursors[i], "s" + std::to_string(i)).json()["accepted"], true);

    // Three snapshots are kept (3, 5, 7); the changesets up to the oldest kept one are gone.
    const auto behind = syncGet("/orvane/sync/pull?after=0", session.token).json();
    // Changesets 0 to 3 no longer exist, so a client at 0 gets no items at all instead of a feed
    // with a silent gap.
    EXPECT_TRUE(behind["bootstrapRequired"].get<bool>());
    EXPECT_TRUE(behind["items"].empty());
    // Exactly at the floor nothing has been missed: changesets 4 to 7 are still there, four items,
    // even though newer snapshots cover them too.
    const auto fromFloor = syncGet("/orvane/sync/pull?after=" + std::to_string(cursors[3]), session.token).json();
    EXPECT_FALSE(fromFloor["bootstrapRequired"].get<bool>());
    ASSERT_EQ(fromFloor["items"].size(), 4u);
    EXPECT_EQ(fromFloor["items"][0]["cursor"], cursors[4]);
    // The newest snapshot covers the last push, so no further one is due.
    EXPECT_FALSE(fromFloor["snapshotDue"].get<bool>());
    const auto oldestKept
        = syncGet("/orvane/sync/bootstrap?device=d&before=" + std::to_string(cursors[5]), session.token).json();
    EXPECT_EQ(oldestKept["cursor"], cursors[3]);
    EXPECT_EQ(syncGet("/orvane/sync/bootstrap?device=d&before=" + std::to_string(cursors[3]), session.token).json(),
              json::object());
}

TEST_F(AccountServiceSync, MalformedSyncRequestsAreRefused)
{
    const Session session = registerAccount("bad@example.com");
    // A valid token and an accepted build, so that each 400 comes from the request itself.
    const std::map<std::string, std::string> headers{{"Authorization", "Bearer " + session.token},
                                                     {"X-Orvane-Client", "100"}};
    struct Case {
        const char *name;
        std::string method;
        std::string path;
        std::string body;
    };
    // Each row breaks one thing. `after` has no default, and JSON values of the wrong type are
    // refused, not converted: a device given as 1 or a cursor given as "1" fails.
    const Case cases[] = {
        {"pull without after", "GET", "/orvane/sync/pull", ""},
        {"pull after negative", "GET", "/orvane/sync/pull?after=-1", ""},
        {"pull after text", "GET", "/orvane/sync/pull?after=ten", ""},
        {"bootstrap without device", "GET", "/orvane/sync/bootstrap", ""},
        {"push without ciphertext", "POST", "/orvane/sync/push", R"({"deviceId":"d"})"},
        {"push with numeric device", "POST", "/orvane/sync/push", R"({"deviceId":1,"ciphertext":"c"})"},
        {"snapshot cursor as text", "POST", "/orvane/sync/snapshot",
         R"({"deviceId":"d","coveringCursor":"1","ciphertext":"c"})"},
    };
    for (const auto &c : cases) {
        const auto answer = m_http->request(c.method, c.path, c.body, headers);
        EXPECT_EQ(answer.status, 400) << c.name;
        EXPECT_EQ(answer.error(), "invalid_request") << c.name;
    }
}
