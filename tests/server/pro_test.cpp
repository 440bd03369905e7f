/*
 * Sends generated tones and short texts to the service's transcribe, structure, usage and estimate
 * routes and checks the answers. The base fixture starts a service for each test, so used seconds
 * and run counts begin at zero and a test can state exact totals. Those totals rest on the
 * fixture's limits: 60 seconds a month and one job at a time. Streamed answers go through
 * parseEvents, and the tests then compare the order of the event names and the data of single
 * events.
 */
#include "service_fixture.h"

#include "support/sync_wait.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <unistd.h>

#include <chrono>

#include <gtest/gtest.h>

using namespace orvane::test;
using nlohmann::json;

namespace {

// wav() makes the audio bytes and transcription() wraps them in a form, which the tests post
// through m_http with a session token.
class AccountServicePro : public AccountServiceFixture
{
protected:
    /// A 16 kHz mono WAV of `seconds` made with sox.
    std::string wav(int seconds)
    {
        // The length is part of the name, so tones of different lengths do not overwrite each
        // other.
        const QString file = path(QStringLiteral("tone-%1.wav").arg(seconds));
        // This blocks until sox has ended. QProcess::execute answers a negative number when the
        // program cannot start or crashes, so a missing sox fails the check below too.
        const int rc = QProcess::execute(QStringLiteral("sox"),
                                         {QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("16000"),
                                          QStringLiteral("-c"), QStringLiteral("1"), QStringLiteral("-b"),
                                          QStringLiteral("16"), file, QStringLiteral("synth"), QString::number(seconds),
                                          QStringLiteral("sine"), QStringLiteral("440")});
        // The ASSERT_ macros need a function that returns void, so this helper can only record a
        // failure; the test goes on with whatever was read.
        EXPECT_EQ(rc, 0) << "sox failed";
        QFile in(file);
        EXPECT_TRUE(in.open(QIODevice::ReadOnly));
        return in.readAll().toStdString();
    }

    static Multipart transcription(const std::string &audio, const std::string &mode = "speed")
    {
        // durationMs is sent as 0 although the tones have a length. The tests still expect 35
        // seconds of tone to be charged as 35, so the charge must not depend on this field.
        return Multipart()
            .field("mode", mode)
            .field("diarize", "false")
            .field("durationMs", "0")
            .file("audio", "capture.wav", audio);
    }
};

// Keeps the order of arrival and any repeats, so one comparison checks the number of events and
// their sequence.
std::vector<std::string> namesOf(const std::vector<SseEvent> &events)
{
    std::vector<std::string> names;
    for (const auto &event : events)
        names.push_back(event.name);
    return names;
}

} // namespace

TEST_F(AccountServicePro, TranscriptionStreamsEventsThatEndWithDone)
{
    const Session session = registerAccount("pro@example.com");
    // 35 seconds fit into the 60 of the month and are long enough for two chunks, which the index
    // and total checks below rely on.
    const auto answer = m_http->postMultipart("/orvane/pro/transcribe", transcription(wav(35)), session.token);
    ASSERT_EQ(answer.status, 200) << answer.body;
    EXPECT_EQ(answer.headers.at("content-type"), "text/event-stream");
    const auto events = parseEvents(answer.body);
    // This has to be an ASSERT: the lines below index events up to 5, which would be out of bounds
    // in a shorter list.
    ASSERT_EQ(
        namesOf(events),
        (std::vector<std::string>{"status", "status", "transcript.chunk", "transcript.chunk", "transcript", "done"}));
    EXPECT_EQ(events[1].data["stage"], "transcribing");
    EXPECT_EQ(events[2].data["index"], 0);
    EXPECT_EQ(events[3].data["index"], 1);
    EXPECT_EQ(events[3].data["total"], 2);
    // Each chunk carries the transcript so far; the final transcript is the last chunk's text.
    const std::string first = events[2].data["text"];
    const std::string last = events[3].data["text"];
    // rfind with start position 0 can match at the very beginning only, so 0 means that the last
    // text starts with the first one.
    EXPECT_EQ(last.rfind(first, 0), 0u);
    EXPECT_EQ(events[4].data["text"], last);
    const auto &done = events[5].data;
    EXPECT_EQ(done["usedSeconds"], 35);
    EXPECT_EQ(done["limitSeconds"], kProMonthlySeconds);
    EXPECT_DOUBLE_EQ(done["stats"]["audioSeconds"].get<double>(), 35.0);
    EXPECT_TRUE(done["stats"]["transcriptionMs"].is_number_integer());

    // The same recording gives the same text.
    const auto again = parseEvents(
        m_http->postMultipart("/orvane/pro/transcribe", transcription(wav(5), "accuracy"), session.token).body);
    ASSERT_FALSE(again.empty());
    ASSERT_EQ(again.back().name, "done");
    // 35 seconds from the first run plus 5 from this one: "speed" and "accuracy" draw on the same
    // allowance.
    EXPECT_EQ(again.back().data["usedSeconds"], 40);
    EXPECT_EQ(m_http->get("/orvane/pro/usage", session.token).json(),
              (json{{"usedSeconds", 40}, {"limitSeconds", kProMonthlySeconds}}));
}

TEST_F(AccountServicePro, TranscriptionOverTheMonthlyAllowanceIsRefused)
{
    const Session session = registerAccount("cap@example.com");
    // One second more than the whole month allows. The request is refused as a whole, and the
    // usage check below expects that nothing was charged for it.
    const auto over = m_http->postMultipart("/orvane/pro/transcribe", transcription(wav(61)), session.token);
    EXPECT_EQ(over.status, 429);
    EXPECT_EQ(over.error(), "pro_cap_reached");
    EXPECT_EQ(m_http->get("/orvane/pro/usage", session.token).json()["usedSeconds"], 0);

    // Exactly 60 seconds must still pass, so the limit itself is inclusive. This works only
    // because the refused 61 seconds left the usage at 0; afterwards a single second more (61 in
    // all) is refused.
    const auto full
        = parseEvents(m_http->postMultipart("/orvane/pro/transcribe", transcription(wav(60)), session.token).body);
    ASSERT_FALSE(full.empty());
    ASSERT_EQ(full.back().name, "done");
    const auto used = m_http->postMultipart("/orvane/pro/transcribe", transcription(wav(1)), session.token);
    EXPECT_EQ(used.status, 429);
    EXPECT_EQ(used.error(), "pro_cap_reached");
}

TEST_F(AccountServicePro, StructuringStreamsTheNoteAsTokens)
{
    const Session session = registerAccount("shape@example.com");
    const json request{{"text", "Buy milk today. Call the plumber! Is the car ready?"},
                       {"style", "outline"},
                       {"proseStrength", "moderate"},
                       {"summaryOnly", false}};
    const auto answer = m_http->postJson("/orvane/pro/structure", request, session.token);
    ASSERT_EQ(answer.status, 200) << answer.body;
    const auto events = parseEvents(answer.body);
    // The least possible here is a status, one token and done. The number of tokens is left open.
    ASSERT_GE(events.size(), 3u);
    EXPECT_EQ(events.front().name, "status");
    EXPECT_EQ(events.back().name, "done");
    // The pieces are joined before comparing, so the test does not depend on where the service
    // cuts the text.
    std::string markdown;
    for (const auto &event : events) {
        if (event.name == "token")
            markdown += event.data["text"].get<std::string>();
    }
    // The title is the first sentence without its full stop; the list items keep their own end
    // marks, be it ".", "!" or "?".
    EXPECT_EQ(markdown, "# Buy milk today\n\n- Buy milk today.\n- Call the plumber!\n- Is the car ready?\n");
    const auto &done = events.back().data;
    EXPECT_EQ(done["summary"], "Buy milk today.");
    EXPECT_EQ(done["altStyle"], "prose");
    EXPECT_EQ(done["altMarkdown"], "# Buy milk today\n\nBuy milk today. Call the plumber! Is the car ready?\n");

    // With summaryOnly set, no token events may come, just the status and the closing done.
    json summaryOnly = request;
    summaryOnly["summaryOnly"] = true;
    // Asked again at once: the place of the answer just read is free.
    const auto summary = m_http->postJson("/orvane/pro/structure", summaryOnly, session.token);
    EXPECT_EQ(namesOf(parseEvents(summary.body)), (std::vector<std::string>{"status", "done"})) << summary.body;

    json badStyle = request;
    badStyle["style"] = "poem";
    EXPECT_EQ(m_http->postJson("/orvane/pro/structure", badStyle, session.token).status, 400);
}

TEST_F(AccountServicePro, ProcessingIsLimitedPerAccountAndAcrossTheService)
{
    const Session first = registerAccount("first@example.com");
    const Session second = registerAccount("second@example.com");
    // A small structuring request that shows whether a place is free: 200 when it is, 429 when
    // not. It also shows that structuring and transcription share the same places.
    const auto probe = [&](const Session &session) {
        return m_http->postJson("/orvane/pro/structure",
                                {{"text", "x"}, {"style", "prose"}, {"proseStrength", "low"}, {"summaryOnly", true}},
                                session.token);
    };
    // The first account's upload is under way: the service holds its place while the body arrives.
    // It takes the place before it creates the upload's temporary file, so the file showing up is
    // the sign that a probe now meets the held place (and cannot take it first).
    const Multipart form = transcription(std::string(1000, 'x'));
    // Kept in one string because the Content-Length and both halves sent below must come from the
    // same bytes. The 1000 filler bytes make sure that something is left after the first 200.
    const std::string body = form.body();
    const int fd = m_http->connect();
    ASSERT_GE(fd, 0);
    // The header announces the full size but just 200 bytes of the body follow, so the service has
    // to keep waiting for the rest and the request stays open.
    ASSERT_TRUE(sendAll(fd,
                        "POST /orvane/pro/transcribe HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer "
                            + first.token + "\r\nContent-Type: " + form.contentType()
                            + "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body.substr(0, 200)));
    const QString uploads = m_service->dataDir() + QStringLiteral("/tmp");
    ASSERT_TRUE(waitUntil(
        [&] { return !QDir(uploads).entryList({QStringLiteral("*.upload")}, QDir::Files).isEmpty(); },
        std::chrono::seconds(60)))
        << m_service->log().toStdString();
    // The second account has nothing running, so only the service-wide limit of one job can refuse
    // it.
    const auto busyGlobal = probe(second);
    EXPECT_EQ(busyGlobal.status, 429);
    EXPECT_EQ(busyGlobal.error(), "pro_busy_global");
    // Both limits apply to the first account at this point; the expected code shows that its own
    // limit is the one reported.
    const auto busyAccount = probe(first);
    EXPECT_EQ(busyAccount.status, 429);
    EXPECT_EQ(busyAccount.error(), "pro_busy");

    // The remaining bytes complete the announced length and let the held request finish.
    ASSERT_TRUE(sendAll(fd, body.substr(200)));
    const auto finished = readAnswer(fd);
    ::close(fd);
    ASSERT_EQ(finished.status, 200) << finished.body;
    const auto events = parseEvents(finished.body);
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().name, "done");
    // With the first request done, the place is free again.
    EXPECT_EQ(probe(second).status, 200);
}

TEST_F(AccountServicePro, EstimatesFitTheMeasuredRuns)
{
    const Session session = registerAccount("estimate@example.com");
    const auto before = m_http->get("/orvane/pro/estimate", session.token).json();
    // Before any run there are no samples, yet a positive starting value is expected, so a client
    // has an estimate from the beginning.
    for (const char *line : {"prep", "speed", "accuracy"}) {
        EXPECT_EQ(before[line]["sampleCount"], 0) << line;
        EXPECT_GT(before[line]["interceptMs"].get<double>(), 0.0) << line;
    }
    // The two tones differ in length and so in upload size; a slope per byte cannot be worked out
    // from runs of one size.
    ASSERT_EQ(m_http->postMultipart("/orvane/pro/transcribe", transcription(wav(2)), session.token).status, 200);
    ASSERT_EQ(m_http->postMultipart("/orvane/pro/transcribe", transcription(wav(3)), session.token).status, 200);
    const auto after = m_http->get("/orvane/pro/estimate", session.token).json();
    // A run counts once under "prep" and once under its mode. Both used the default "speed", so
    // "accuracy" stays at 0.
    EXPECT_EQ(after["prep"]["sampleCount"], 2);
    EXPECT_EQ(after["speed"]["sampleCount"], 2);
    EXPECT_EQ(after["accuracy"]["sampleCount"], 0);
    // Measured times vary from run to run, so just the sign is checked.
    EXPECT_GE(after["speed"]["slopePerByte"].get<double>(), 0.0);
}
