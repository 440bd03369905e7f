/*
 * Runs the service with real speech and language engines over tiny models and checks the event
 * streams, the error answers and the seconds charged. A test calls modelsDir where it needs
 * models, skips if that filled m_engineMissing, then calls startWithEngines, which leaves a
 * running service, a client and a signed-in token in the fixture's members. transcribe, structure
 * and usedSeconds work through that client and token, so they must come after the start.
 */
#include "service_fixture.h"

#include "platform/engines/engine_library.h"
#include "support/media_tools.h"
#include "support/tiny_models.h"

#include <QDir>

#include <gtest/gtest.h>

using namespace orvane::test;
using nlohmann::json;

namespace {

// The file names of the app's model catalogue.
const QString kSpeedSpeechModel = QStringLiteral("ggml-small.bin");
// No test here writes this model, so a request in accuracy mode has to report it as missing.
const QString kAccuracySpeechModel = QStringLiteral("ggml-large-v3-turbo.bin");
const QString kLanguageModel = QStringLiteral("gemma-4-E2B-it.gguf");

/// Services that process on the real engines, over tiny models the test writes.
class AccountServiceDeployEngines : public AccountServiceFixture
{
protected:
    // Calls the temporary folder's SetUp directly and passes over the one of
    // AccountServiceFixture, since the tests start their services themselves, with their own
    // arguments.
    void SetUp() override { TempDirTest::SetUp(); }

    void TearDown() override
    {
        if (m_engineService) {
            EXPECT_EQ(m_engineService->stop(), 0) << m_engineService->log().toStdString();
        }
    }

    /// A models folder with the speed speech model and the language model (or those named).
    QString modelsDir(const QStringList &models = {kSpeedSpeechModel, kLanguageModel})
    {
        const QString dir = path(QStringLiteral("models"));
        QDir().mkpath(dir);
        // A throw leaves the loop, so models after the failing one are not written. The reason is
        // kept for the test body to act on, since GTEST_SKIP returns only from the function it
        // stands in.
        try {
            for (const QString &model : models) {
                if (model.endsWith(QStringLiteral(".gguf")))
                    writeTinyLlamaModel(dir + u'/' + model);
                else
                    writeTinyWhisperModel(dir + u'/' + model);
            }
        } catch (const orvane::EngineUnavailableException &error) {
            m_engineMissing = error.what();
        }
        return dir;
    }

    /// Starts the service with the real engines and `extraArgs`, and signs an account in.
    void startWithEngines(const QStringList &extraArgs)
    {
        const QStringList args
            = serviceArgs() + QStringList{QStringLiteral("--pro-engine"), QStringLiteral("models")} + extraArgs;
        // The counter gives each start its own path, service-1 and then service-2, so the same
        // address can register again with the next service.
        m_engineService
            = std::make_unique<AccountServiceProcess>(path(QStringLiteral("service-%1").arg(++m_services)), args);
        QString error;
        // ASSERT macros need a function that returns void, which is why the token ends up in
        // m_token and is not returned.
        ASSERT_TRUE(m_engineService->start(&error)) << error.toStdString();
        m_client = std::make_unique<HttpClient>(m_engineService->port());
        const std::string email = "engines@example.com";
        ASSERT_EQ(m_client->postJson("/orvane/auth/verify/start", {{"email", email}}).status, 200);
        const std::string code = m_engineService->latestCode(QString::fromStdString(email)).toStdString();
        const auto registered = m_client->postJson("/orvane/auth/register", registration(email, "hash", code));
        ASSERT_EQ(registered.status, 200) << registered.body;
        m_token = sessionOf(registered).token;
    }

    /// The engines run unhurried under the sanitizers: the answers are waited for patiently.
    HttpAnswer transcribe(const std::string &audio, const std::string &mode = "speed")
    {
        // durationMs is sent as 0, so the seconds charged later cannot come from a figure of the
        // client's.
        const Multipart form = Multipart().field("mode", mode).field("diarize", "false").field("durationMs", "0").file(
            "audio", "capture.wav", audio);
        return m_client->request("POST", "/orvane/pro/transcribe", form.body(),
                                 {{"Content-Type", form.contentType()}, {"Authorization", "Bearer " + m_token}},
                                 kPatienceMs);
    }

    HttpAnswer structure(const std::string &text, bool summaryOnly)
    {
        const json body{
            {"text", text}, {"style", "outline"}, {"proseStrength", "moderate"}, {"summaryOnly", summaryOnly}};
        return m_client->request("POST", "/orvane/pro/structure", body.dump(),
                                 {{"Content-Type", "application/json"}, {"Authorization", "Bearer " + m_token}},
                                 kPatienceMs);
    }

    static constexpr int kPatienceMs = 120000;

    // A reply without the field gives -1, so it cannot pass for an account that was charged
    // nothing.
    int64_t usedSeconds() { return m_client->get("/orvane/pro/usage", m_token).json().value("usedSeconds", -1); }

    std::unique_ptr<AccountServiceProcess> m_engineService;
    std::unique_ptr<HttpClient> m_client;
    std::string m_token;
    std::string m_engineMissing;
    int m_services = 0;
};

// Reduces a stream to its event names in order of arrival, so that one comparison checks both
// sequence and count.
std::vector<std::string> namesOf(const std::vector<SseEvent> &events)
{
    std::vector<std::string> names;
    for (const auto &event : events)
        names.push_back(event.name);
    return names;
}

} // namespace

// Sends 45 s of tone through in two segments: 0 to 28 s, then 26 to 45 s, with 2 s of overlap. The
// account pays for 45 s, the length of the audio, not for the 28 + 19 = 47 s that were recognised.
TEST_F(AccountServiceDeployEngines, TranscriptionStreamsTheRecognisersTextSegmentBySegment)
{
    const QString models = modelsDir({kSpeedSpeechModel});
    if (!m_engineMissing.empty())
        GTEST_SKIP() << m_engineMissing;
    startWithEngines({QStringLiteral("--models-dir"), models});
    // 45 s without a pause: cut at 28 s, as a live capture is, and the rest recognised at the end.
    const QString tone = path(QStringLiteral("tone.wav"));
    ASSERT_EQ(makeTone(tone, 45), QString());

    const auto answer = transcribe(readFile(tone).toStdString());
    ASSERT_EQ(answer.status, 200) << answer.body;
    const auto events = parseEvents(answer.body);
    // Fatal on a mismatch, since the checks below index events 2 to 5.
    ASSERT_EQ(namesOf(events), (std::vector<std::string>{"status", "status", "transcript.chunk", "transcript.chunk",
                                                         "transcript", "done"}))
        << answer.body << m_engineService->log().toStdString();
    const std::string said = tinyWhisperText().simplified().toStdString();
    EXPECT_EQ(events[2].data, (json{{"index", 0}, {"total", 2}, {"text", said}}));
    // The second segment starts with the last 2 s of the first, so its words are taken for the
    // repeat at the seam (this model says the same of any audio) and left out, as on the device.
    EXPECT_EQ(events[3].data, (json{{"index", 1}, {"total", 2}, {"text", said}}));
    // One copy of the words: had the repeat at the seam been kept, they would stand here twice.
    EXPECT_EQ(events[4].data.value("text", ""), said);
    const json &done = events[5].data;
    EXPECT_EQ(done.value("usedSeconds", 0), 45);
    EXPECT_EQ(done["stats"].value("asrModel", ""), "small");
    EXPECT_EQ(done["stats"].value("audioSeconds", 0.0), 45.0);
    EXPECT_EQ(usedSeconds(), 45);
}

// Joins the token events and expects the tiny model's known reply, first as a streamed note with a
// summary, then as a summary alone.
TEST_F(AccountServiceDeployEngines, StructuringStreamsTheModelsNoteAndMakesItsSummary)
{
    const QString models = modelsDir({kLanguageModel});
    if (!m_engineMissing.empty())
        GTEST_SKIP() << m_engineMissing;
    startWithEngines({QStringLiteral("--models-dir"), models});
    const std::string reply = tinyLlamaReply().toStdString();

    const auto answer = structure("We met and decided things.", false);
    ASSERT_EQ(answer.status, 200) << answer.body;
    const auto events = parseEvents(answer.body);
    ASSERT_GE(events.size(), 3u) << answer.body;
    EXPECT_EQ(events.front().name, "status");
    EXPECT_EQ(events.back().name, "done");
    std::string markdown;
    size_t tokens = 0;
    for (const auto &event : events) {
        if (event.name == "token") {
            markdown += event.data.value("text", "");
            ++tokens;
        }
    }
    // A single token event could also carry the right text, but the note would then not have been
    // streamed piece by piece.
    EXPECT_GT(tokens, 1u) << "the note came in one piece";
    EXPECT_EQ(markdown, reply);
    const json &done = events.back().data;
    EXPECT_EQ(done.value("summary", ""), reply) << "a title line and the key points";
    EXPECT_NE(done["stats"].value("formatModel", ""), "");
    // reply is a std::string, so its size counts UTF-8 bytes; that equals the number of characters
    // as long as the text is ASCII.
    EXPECT_EQ(done["stats"].value("outputChars", 0), static_cast<int>(reply.size()));

    // A summary alone: no note is streamed.
    const auto summaryOnly = structure("# Notes\n\n- one\n- two", true);
    ASSERT_EQ(summaryOnly.status, 200) << summaryOnly.body;
    EXPECT_EQ(namesOf(parseEvents(summaryOnly.body)), (std::vector<std::string>{"status", "done"}));
    EXPECT_EQ(parseEvents(summaryOnly.body).back().data.value("summary", ""), reply);
}

// Tells two failures apart: without a models folder the error is pro_unavailable, while a folder
// that lacks the wanted file gives model_missing with that file's name. The first half needs no
// written model, so it stands before the skip.
TEST_F(AccountServiceDeployEngines, WithoutItsModelsProcessingIsUnavailableAndNamesWhatIsMissing)
{
    const QString tone = path(QStringLiteral("tone.wav"));
    ASSERT_EQ(makeTone(tone, 2), QString());
    const std::string audio = readFile(tone).toStdString();

    // No models folder at all: never a canned answer.
    startWithEngines({});
    for (const auto &answer : {transcribe(audio), structure("Some text.", false)}) {
        EXPECT_EQ(answer.status, 503) << answer.body;
        EXPECT_EQ(answer.error(), "pro_unavailable");
    }
    // Stopped and checked here because the next start replaces m_engineService, and TearDown sees
    // just the last one.
    EXPECT_EQ(m_engineService->stop(), 0);

    // A folder with the speed model only.
    const QString models = modelsDir({kSpeedSpeechModel});
    if (!m_engineMissing.empty())
        GTEST_SKIP() << m_engineMissing;
    startWithEngines({QStringLiteral("--models-dir"), models});
    struct Case {
        const char *name;
        HttpAnswer answer;
        QString model;
    };
    // The speed model is present, yet accuracy mode must not fall back on it. Both requests are
    // sent while this array is built.
    const Case cases[] = {
        {"accuracy", transcribe(audio, "accuracy"), kAccuracySpeechModel},
        {"structuring", structure("Some text.", false), kLanguageModel},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.answer.status, 503) << c.name << ": " << c.answer.body;
        EXPECT_EQ(c.answer.error(), "model_missing") << c.name;
        EXPECT_EQ(c.answer.json().value("model", ""), c.model.toStdString()) << c.name;
    }
    EXPECT_EQ(usedSeconds(), 0);
}

// The failure arrives inside a 200 answer, as a lone error event with no status event ahead of it.
// Both uploads use speed mode, whose model exists, so the upload itself is what fails.
TEST_F(AccountServiceDeployEngines, ACorruptUploadEndsTheStreamWithAReasonAndIsNotCharged)
{
    const QString models = modelsDir({kSpeedSpeechModel});
    if (!m_engineMissing.empty())
        GTEST_SKIP() << m_engineMissing;
    startWithEngines({QStringLiteral("--models-dir"), models});

    struct Case {
        const char *name;
        std::string upload;
    };
    const Case cases[] = {
        {"not audio at all", std::string(4096, '\x5a')},
        {"empty", std::string()},
    };
    for (const Case &c : cases) {
        const auto answer = transcribe(c.upload);
        ASSERT_EQ(answer.status, 200) << c.name << ": " << answer.body;
        const auto events = parseEvents(answer.body);
        ASSERT_EQ(namesOf(events), std::vector<std::string>{"error"}) << c.name << ": " << answer.body;
        const std::string reason = events.back().data.value("error", "");
        EXPECT_NE(reason.find("could not be opened as audio or video"), std::string::npos) << c.name << ": " << reason;
    }
    EXPECT_EQ(usedSeconds(), 0);
}
