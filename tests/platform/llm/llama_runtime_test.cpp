/*
 * Runs the language model runtime end to end on tiny generated model files: install, open,
 * converse, stream, stop and close. The fixture writes a model and opens it, then a helper starts
 * a conversation with its query already added, leaving each test to ask for the reply whole or in
 * pieces. Conversations are closed before their model. Further tests cover files and requests that
 * must be refused with a message naming the file, and the buffer that keeps split UTF-8 characters
 * together.
 */
#include "core/pipeline/gemma_service.h"
#include "core/pipeline/text_sanitizer.h"
#include "platform/engines/cpu_support.h"
#include "platform/llm/llama_runtime.h"
#include "platform/llm/llm_runtime_exception.h"
#include "platform/llm/utf8_piece_buffer.h"

#include "core/pipeline/engine_test_support.h"
#include "support/media_tools.h"
#include "support/sync_wait.h"
#include "support/temp_dir_fixture.h"
#include "support/tiny_models.h"

#include <QStringList>

#include <gtest/gtest.h>

using namespace orvane;
using orvane::test::syncWait;
using orvane::test::waitUntil;

namespace {

constexpr int kContextTokens = 256;

// Returns the message of the runtime exception `action` throws. If nothing is thrown, the
// placeholder comes back and fails the caller's comparison with a readable text; other exception
// types pass through.
QString messageOf(const std::function<void()> &action)
{
    try {
        action();
    } catch (const LlmRuntimeException &e) {
        return e.message();
    }
    return QStringLiteral("(no LlmRuntimeException)");
}

// The tiny language model, installed and opened with a context of 256 tokens. Two threads: the
// tests run side by side, and the engine's threads wait for each other by spinning.
class LlamaRuntimeTest : public orvane::test::TempDirTest
{
protected:
    void SetUp() override
    {
        orvane::test::TempDirTest::SetUp();
        // Skipping in SetUp keeps the test body from running, so no engine is opened on a
        // processor that cannot run it.
        if (!probeCpu().runsEngines())
            GTEST_SKIP() << "this processor lacks AVX2, FMA or F16C, which the engines need";
    }

    // Writes the model file, installs it and opens it. The caller closes the model, and does so
    // before opening another one through the same runtime.
    std::shared_ptr<LlmInferenceModel> open(const QString &name, const orvane::test::TinyLlamaOptions &options = {})
    {
        const QString file = path(name);
        orvane::test::writeTinyLlamaModel(file, options);
        syncWait(runtime.install(RuntimeModelType::gemmaIt, RuntimeFileType::gguf, file));
        auto model = syncWait(runtime.activeModel(kContextTokens, PreferredBackend::gpu));
        EXPECT_TRUE(model);
        return model;
    }

    // Only adds the query; the reply starts when the caller asks for `response()` or
    // `streamResponse()`.
    static std::shared_ptr<LlmConversation> ask(const std::shared_ptr<LlmInferenceModel> &model, const QString &query,
                                                LlmSampling sampling = {1, 40, 0.6})
    {
        auto conversation = syncWait(model->openConversation(sampling));
        syncWait(conversation->addQuery(query));
        return conversation;
    }

    LlamaRuntime runtime{2};
};

} // namespace

TEST_F(LlamaRuntimeTest, EveryConversationStreamsAndAnswersTheModelsReply)
{
    auto model = open(QStringLiteral("tiny.gguf"));
    // Each conversation starts from an empty context and samples with its own settings.
    const LlmSampling samplings[] = {{1, 40, 0.6}, {3, 120, 1.6}};
    // Both settings must give the same text, because the tiny model has one fixed reply. The
    // second conversation in each round would differ if anything of the first were left in the
    // context.
    for (const LlmSampling &sampling : samplings) {
        auto conversation = ask(model, QStringLiteral("Summarise the meeting."), sampling);
        QStringList pieces;
        syncWait(conversation->streamResponse([&pieces](const QString &piece) { pieces.append(piece); }));
        EXPECT_EQ(pieces.join(QString()), orvane::test::tinyLlamaReply());
        // "é" arrives as two byte tokens; no piece carries half of it.
        EXPECT_TRUE(pieces.contains(QStringLiteral("\u00e9"))) << pieces.join(u'|').toStdString();
        for (const QString &piece : pieces)
            EXPECT_FALSE(piece.contains(QChar::ReplacementCharacter));
        syncWait(conversation->close());

        auto whole = ask(model, QStringLiteral("Summarise the meeting again."), sampling);
        EXPECT_EQ(syncWait(whole->response()), orvane::test::tinyLlamaReply());
        syncWait(whole->close());
    }
    syncWait(model->close());
}

TEST_F(LlamaRuntimeTest, TheStructuringServiceReadsATitleAndKeyPointsFromTheEngine)
{
    auto model = open(QStringLiteral("tiny.gguf"));
    GemmaService gemma(model, 6000, sanitizeGeneratedText);
    const SummaryResult summary =
        syncWait(gemma.summarize(QStringLiteral("We met and decided things."), QStringLiteral("Summarise.")));
    EXPECT_EQ(summary.title, QStringLiteral("Weekly caf\u00e9 sync"));
    EXPECT_EQ(summary.lines, QStringList({QStringLiteral("Budget approved for the quarter"),
                                          QStringLiteral("Hiring paused until spring")}));
    // The service is halted and waited for before the model it uses is closed.
    syncWait(gemma.haltAndWait());
    syncWait(model->close());
}

TEST_F(LlamaRuntimeTest, TwoRequestsAtOnceAreServedInTurn)
{
    auto model = open(QStringLiteral("tiny.gguf"));
    auto first = ask(model, QStringLiteral("One"));
    auto second = ask(model, QStringLiteral("Two"));
    // Both requests are started before either is waited for, so the second arrives while the first
    // may still be running.
    auto a = orvane::test::startInBackground(first->response());
    auto b = orvane::test::startInBackground(second->response());
    waitUntil([&] { return a->done && b->done; });
    // Errors are checked first and end the test, since the values are dereferenced right after.
    ASSERT_FALSE(a->error);
    ASSERT_FALSE(b->error);
    EXPECT_EQ(*a->value, orvane::test::tinyLlamaReply());
    EXPECT_EQ(*b->value, orvane::test::tinyLlamaReply());
    syncWait(first->close());
    syncWait(second->close());
    syncWait(model->close());
}

TEST_F(LlamaRuntimeTest, StopEndsTheReplyBetweenTokens)
{
    orvane::test::TinyLlamaOptions endless;
    endless.endless = true;
    auto model = open(QStringLiteral("endless.gguf"), endless);

    // Unstopped, the reply runs until the context is full: a few hundred tokens, which on a machine
    // busy with other tests (the engine's threads spin while they wait) can take well over 30 s.
    auto full = ask(model, QStringLiteral("Go on"));
    const QString whole = syncWait(full->response(), std::chrono::minutes(3));
    EXPECT_TRUE(whole.startsWith(orvane::test::tinyLlamaReply().left(20)));
    // A lower bound on the full reply, which makes the shorter stopped reply below a meaningful
    // comparison.
    EXPECT_GT(whole.size(), 2000);
    syncWait(full->close());

    // Stopped at its first piece, it ends soon after, with what it had.
    auto stopped = ask(model, QStringLiteral("Go on"));
    QString received;
    syncWait(stopped->streamResponse([&](const QString &piece) {
        // Nothing has been received only at the start, so the stop is requested from inside the
        // callback at the first piece. Its task is not awaited there, as the callback runs within
        // the reply being stopped.
        if (received.isEmpty())
            auto stopping = stopped->stop();
        received += piece;
    }));
    EXPECT_FALSE(received.isEmpty());
    EXPECT_LT(received.size(), whole.size());
    // The same query and sampling give the same text, so a stopped reply must be a prefix of the
    // full one, not just shorter.
    EXPECT_TRUE(whole.startsWith(received));
    syncWait(stopped->close());

    // Stopped before its first token, the reply is empty.
    auto early = ask(model, QStringLiteral("Go on"));
    // The stop comes before any reply is asked for and must still apply to the next one.
    syncWait(early->stop());
    EXPECT_EQ(syncWait(early->response()), QString());
    syncWait(early->close());
    syncWait(model->close());
}

TEST_F(LlamaRuntimeTest, RequestsTheModelCannotServeFailNamingIt)
{
    auto model = open(QStringLiteral("tiny.gguf"));
    // 3000 characters are meant to overflow the context of 256 tokens; the query is accepted and
    // the failure comes with the reply.
    auto tooLong = ask(model, QString(3000, u'x'));
    const QString tooLongMessage = messageOf([&] { syncWait(tooLong->response()); });
    EXPECT_TRUE(tooLongMessage.contains(QStringLiteral("too long for \u201Ctiny.gguf\u201D")))
        << tooLongMessage.toStdString();
    syncWait(tooLong->close());
    syncWait(model->close());

    // Neither the Jinja renderer nor llama.cpp's own formats can write these; the bare text is
    // never sent instead.
    const struct {
        const char *what;
        QString chatTemplate;
    } templates[] = {{"a broken template", QStringLiteral("{% for message in %}")}, {"no template", QString()}};
    // Both cases reuse one file name, so the model is closed at the end of each round before its
    // file is written again.
    for (const auto &t : templates) {
        orvane::test::TinyLlamaOptions options;
        options.chatTemplate = t.chatTemplate;
        auto untemplated = open(QStringLiteral("untemplated.gguf"), options);
        auto conversation = ask(untemplated, QStringLiteral("Hello"));
        const QString message = messageOf([&] { syncWait(conversation->response()); });
        EXPECT_TRUE(message.contains(QStringLiteral("\u201Cuntemplated.gguf\u201D has no chat template")))
            << t.what << ": " << message.toStdString();
        syncWait(conversation->close());
        syncWait(untemplated->close());
    }
}

TEST_F(LlamaRuntimeTest, ModelFilesThatCannotBeOpenedAreRefusedClearly)
{
    orvane::test::TinyLlamaOptions unknown;
    // The file is well formed apart from an architecture name the runtime does not know, so
    // installing works and opening is refused.
    unknown.architecture = QStringLiteral("orvanenet");
    const QString alien = path(QStringLiteral("alien.gguf"));
    orvane::test::writeTinyLlamaModel(alien, unknown);
    syncWait(runtime.install(RuntimeModelType::general, RuntimeFileType::gguf, alien));
    const QString alienMessage =
        messageOf([&] { syncWait(runtime.activeModel(kContextTokens, PreferredBackend::cpu)); });
    EXPECT_EQ(alienMessage, QStringLiteral("The language model \u201Calien.gguf\u201D has an architecture this "
                                           "runtime does not know: \u201Corvanenet\u201D."))
        << alienMessage.toStdString();

    const QString tiny = path(QStringLiteral("tiny.gguf"));
    orvane::test::writeTinyLlamaModel(tiny);
    const QByteArray bytes = orvane::test::readFile(tiny);
    const QString truncated = path(QStringLiteral("truncated.gguf"));
    // Keeps the first three fifths, for example 600 of 1000 bytes. The start of the file is
    // intact, so installing accepts it and the missing rest is noticed on opening.
    orvane::test::writeFile(truncated, bytes.first(bytes.size() * 3 / 5));
    syncWait(runtime.install(RuntimeModelType::general, RuntimeFileType::gguf, truncated));
    const QString message = messageOf([&] { syncWait(runtime.activeModel(kContextTokens, PreferredBackend::cpu)); });
    EXPECT_TRUE(message.contains(QStringLiteral("\u201Ctruncated.gguf\u201D"))) << message.toStdString();

    const QString wrongMagic = path(QStringLiteral("model.gguf"));
    // Replaces the first 8 bytes and continues with the real file from byte 8, so only the start
    // is wrong. This is refused already at install.
    orvane::test::writeFile(wrongMagic, QByteArray("LITERTLM") + bytes.mid(8, 1024));
    const auto installMessage = [&](const QString &file) {
        return messageOf([&] { syncWait(runtime.install(RuntimeModelType::general, RuntimeFileType::gguf, file)); });
    };
    EXPECT_EQ(installMessage(wrongMagic), QStringLiteral("model.gguf is not a GGUF model file."));
    EXPECT_TRUE(installMessage(path(QStringLiteral("gone.gguf")))
                    .startsWith(QStringLiteral("The language model file is missing")));
}

TEST(LlamaRuntimeUtf8Pieces, ASequenceCutAcrossTokensWaitsUntilWhole)
{
    // In the first case "caf\xC3" gives "caf" and holds back the byte C3; the next chunk's A9
    // completes it, giving "é!". A chunk that completes nothing gives an empty piece.
    const struct {
        const char *what;
        QList<QByteArray> chunks;
        QStringList pieces; // what each append gives
        bool unfinished;    // half a character still waiting at the end
    } cases[] = {
        {"two-byte character split",
         {"caf\xC3", "\xA9!"},
         {QStringLiteral("caf"), QStringLiteral("\u00e9!")},
         false},
        {"four-byte character byte by byte",
         {"\xF0", "\x9F", "\x8E", "\x89"},
         {{}, {}, {}, QStringLiteral("\U0001F389")},
         false},
        {"a sequence never finished", {"ok\xE2\x82"}, {QStringLiteral("ok")}, true},
        {"a broken sequence passes at once", {"\xC3" "A"}, {QString(QChar::ReplacementCharacter) + u'A'}, false},
    };
    for (const auto &c : cases) {
        Utf8PieceBuffer buffer;
        QStringList got;
        for (const QByteArray &chunk : c.chunks)
            got.append(buffer.append(chunk));
        // Qt treats null and empty strings as equal, so the `{}` entries match whichever of the
        // two the buffer returns.
        EXPECT_EQ(got, c.pieces) << c.what;
        EXPECT_EQ(buffer.hasUnfinished(), c.unfinished) << c.what;
    }
}
