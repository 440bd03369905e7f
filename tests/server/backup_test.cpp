/*
 * Checks how the account service keeps uploaded recordings and attachments, both over HTTP and on
 * the disk beneath it. A test registers an account, uploads multipart forms with its bearer token,
 * then compares listings, downloads and error answers with what was sent. blobFiles looks past the
 * answers and counts what is left in the blobs folder. Recordings get their id from the service
 * while attachments bring the client's own, so the two follow different id rules.
 */
#include "service_fixture.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

using namespace orvane::test;
using nlohmann::json;

namespace {

class AccountServiceBackup : public AccountServiceFixture
{
};

// Makes content in which a cut body or one from another seed compares unequal. The offset i * 31 %
// 251 repeats after 251 bytes: seed 'a' gives 97, 128, 159 and so on, wrapping at 256. Long
// results therefore hold NUL, CR and LF too, which handling meant for text would damage.
std::string bytes(std::size_t count, char seed)
{
    std::string out(count, '\0');
    for (std::size_t i = 0; i < count; ++i)
        out[i] = static_cast<char>(seed + static_cast<char>(i * 31 % 251));
    return out;
}

// Counts the files directly in the folder, not those in subfolders. A folder that does not exist
// also gives 0.
int blobFiles(const AccountServiceProcess &service)
{
    return static_cast<int>(QDir(service.dataDir() + QStringLiteral("/blobs")).entryList(QDir::Files).size());
}

} // namespace

// Follows one recording from upload to deletion, with a second account reaching for it in between.
// The order matters: the stranger's DELETE comes before the owner's, whose 200 then proves that
// the recording was still there.
TEST_F(AccountServiceBackup, RecordingsRoundTripUnderServerMadeIds)
{
    const Session session = registerAccount("audio@example.com");
    const std::string recording = bytes(70000, 'a');
    const auto uploaded = m_http->postMultipart(
        "/orvane/audio/backup", Multipart().field("noteId", "note-1").file("audio", "backup_note-1.oab", recording),
        session.token);
    ASSERT_EQ(uploaded.status, 200) << uploaded.body;
    const std::string id = uploaded.json()["id"];
    EXPECT_EQ(uploaded.json()["size"], recording.size());
    EXPECT_EQ(id.size(), 32u);

    const auto listed = m_http->get("/orvane/audio/backup", session.token).json();
    ASSERT_EQ(listed["items"].size(), 1u);
    // Comparing whole objects also fails on an extra field. The outer parentheses keep the commas
    // inside the braces from splitting the macro's arguments.
    EXPECT_EQ(listed["items"][0], (json{{"id", id}, {"noteId", "note-1"}, {"size", recording.size()}}));
    // The body is stored under a name of the service's own, never the client's.
    EXPECT_FALSE(QFile::exists(m_service->dataDir() + QStringLiteral("/blobs/backup_note-1.oab")));

    const auto downloaded = m_http->get("/orvane/audio/backup/" + id, session.token);
    EXPECT_EQ(downloaded.status, 200);
    EXPECT_EQ(downloaded.body, recording);

    // Another account's id answers 404, the same as a deleted one, so the status does not reveal
    // that the recording exists.
    const Session other = registerAccount("other@example.com");
    EXPECT_EQ(m_http->get("/orvane/audio/backup/" + id, other.token).status, 404);
    EXPECT_EQ(m_http->request("DELETE", "/orvane/audio/backup/" + id, {}, {{"Authorization", "Bearer " + other.token}})
                  .status,
              404);

    EXPECT_EQ(
        m_http->request("DELETE", "/orvane/audio/backup/" + id, {}, {{"Authorization", "Bearer " + session.token}})
            .status,
        200);
    EXPECT_EQ(m_http->get("/orvane/audio/backup/" + id, session.token).status, 404);
    EXPECT_EQ(blobFiles(*m_service), 0);
}

// Uploads twice under one id with different lengths, so the listed size tells which version was
// kept: 2000 is the second, 1000 would be the first.
TEST_F(AccountServiceBackup, AttachmentsAreKeptUnderTheirOwnIdAndReplaced)
{
    const Session session = registerAccount("images@example.com");
    const std::string id = "0123456789abcdef0123456789abcdef";
    const auto upload = [&](const std::string &content) {
        return m_http->postMultipart("/orvane/attachments",
                                     Multipart().field("id", id).field("noteId", "note-7").file("data", id, content),
                                     session.token);
    };
    ASSERT_EQ(upload(bytes(1000, 'x')).status, 200);
    const auto second = upload(bytes(2000, 'y'));
    ASSERT_EQ(second.status, 200) << second.body;
    EXPECT_EQ(second.json()["id"], id);

    const auto listed = m_http->get("/orvane/attachments", session.token).json();
    ASSERT_EQ(listed["items"].size(), 1u);
    EXPECT_EQ(listed["items"][0]["size"], 2000);
    EXPECT_EQ(m_http->get("/orvane/attachments/" + id, session.token).body, bytes(2000, 'y'));
    EXPECT_EQ(blobFiles(*m_service), 1);

    const auto badId = m_http->postMultipart(
        "/orvane/attachments", Multipart().field("id", "../../token.key").field("noteId", "n").file("data", "x", "x"),
        session.token);
    EXPECT_EQ(badId.status, 400);
    const auto noFile
        = m_http->postMultipart("/orvane/attachments", Multipart().field("id", id).field("noteId", "n"), session.token);
    EXPECT_EQ(noFile.status, 400);
}

// Sends six malformed ids with two methods, twelve requests in all. Each must be refused for its
// form, with 400, not with the 404 of a lookup that found nothing.
TEST_F(AccountServiceBackup, PathIdsAreCheckedBeforeAnyFileAccess)
{
    const Session session = registerAccount("ids@example.com");
    const std::string longId(65, 'a');
    // Slashes and the NUL are percent-encoded, so they stay within one path segment until the
    // service decodes them. Two attachment ids look almost right: one has upper-case letters, the
    // other 16 digits in place of 32.
    const char *paths[] = {
        "/orvane/audio/backup/..%2F..%2Ftoken.key",
        "/orvane/audio/backup/a.b",
        "/orvane/audio/backup/%00",
        "/orvane/attachments/0123456789ABCDEF0123456789ABCDEF",
        "/orvane/attachments/0123456789abcdef",
        "/orvane/attachments/..%2Faccount.db",
    };
    for (const char *path : paths) {
        for (const char *method : {"GET", "DELETE"}) {
            const auto answer = m_http->request(method, path, {}, {{"Authorization", "Bearer " + session.token}});
            EXPECT_EQ(answer.status, 400) << method << " " << path;
            EXPECT_EQ(answer.error(), "invalid_id") << method << " " << path;
        }
    }
    // The limit for a recording's id lies at 64 characters: 65 fail the form check, while 64 pass
    // it and reach the lookup, which finds nothing.
    EXPECT_EQ(m_http->get("/orvane/audio/backup/" + longId, session.token).status, 400);
    EXPECT_EQ(m_http->get("/orvane/audio/backup/" + std::string(64, 'a'), session.token).status, 404);
}

TEST_F(AccountServiceBackup, AnUploadOverTheLimitIsRefusedWithoutReadingItsBody)
{
    const Session session = registerAccount("limit@example.com");
    const Multipart form;
    for (const auto &[path, declared] : {std::pair<std::string, long long>{"/orvane/audio/backup", 200LL << 20},
                                         {"/orvane/attachments", 11LL << 20}}) {
        const int fd = m_http->connect();
        ASSERT_GE(fd, 0);
        // Only the head and a few bytes go out: an answer can only come if the service does not wait for the rest.
        ASSERT_TRUE(sendAll(fd,
                            "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " + session.token
                                + "\r\nContent-Type: " + form.contentType() + "\r\nContent-Length: "
                                + std::to_string(declared) + "\r\n\r\n--" + form.boundary + "\r\n"));
        const auto answer = readAnswer(fd, 5000);
        EXPECT_EQ(answer.status, 413) << path;
        EXPECT_EQ(answer.error(), "payload_too_large") << path;
        // And the connection ends instead of reading the rest as another request.
        pollfd closed{fd, POLLIN, 0};
        char byte;
        EXPECT_EQ(::poll(&closed, 1, 5000), 1);
        // poll reports a close as readable too, so recv decides: 0 is an orderly end, 1 would be a
        // stray byte and -1 an error.
        EXPECT_EQ(::recv(fd, &byte, 1, 0), 0);
        ::close(fd);
    }
    EXPECT_EQ(blobFiles(*m_service), 0);
}

// 120000 bytes fit, but 90000 more, 210000 in total, do not. The refused upload must leave neither
// a listing entry nor a file.
TEST_F(AccountServiceBackup, AnUploadBeyondTheQuotaIsRefused)
{
    const Session session = registerAccount("quota@example.com");
    const auto first = m_http->postMultipart("/orvane/audio/backup",
                                             Multipart().field("noteId", "n1").file("audio", "a", bytes(120000, 'a')),
                                             session.token);
    ASSERT_EQ(first.status, 200) << first.body;
    const auto second = m_http->postMultipart(
        "/orvane/audio/backup", Multipart().field("noteId", "n2").file("audio", "b", bytes(90000, 'b')), session.token);
    EXPECT_EQ(second.status, 429);
    EXPECT_EQ(second.error(), "storage_full");
    EXPECT_EQ(m_http->get("/orvane/audio/backup", session.token).json()["items"].size(), 1u);
    EXPECT_EQ(blobFiles(*m_service), 1);

    // Each account has its own quota.
    const Session other = registerAccount("other@example.com");
    EXPECT_EQ(m_http
                  ->postMultipart("/orvane/attachments",
                                  Multipart()
                                      .field("id", "00000000000000000000000000000001")
                                      .field("noteId", "n")
                                      .file("data", "i", bytes(90000, 'c')),
                                  other.token)
                  .status,
              200);
}
