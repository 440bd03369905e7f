/*
 * Drives GemmaService against a scripted runtime that replays queued replies, fails on request, or
 * holds a reply or an opening until the test lets go. Most tests run one structure, summary or
 * title request and compare its result with the recorded partial texts, sanitiser inputs, queries
 * and conversations. Where something must happen in the middle of a request, it is started in the
 * background and the test first waits until the runtime holds it. The last tests call the prompt
 * builders and generationSource() directly, without a model.
 */
#include "core/pipeline/gemma_service.h"

#include "core/pipeline/prompts.h"
#include "core/pipeline/regeneration.h"
#include "platform/llm/llm_runtime_exception.h"
#include "platform/llm/scripted_llm_runtime.h"
#include "platform/time/fake_time.h"

#include "engine_test_support.h"
#include "support/sync_wait.h"

#include <gtest/gtest.h>

using namespace orvane;
using namespace std::chrono_literals;
using orvane::test::startInBackground;
using orvane::test::syncWait;
using orvane::test::waitUntil;

namespace {

// The three prompts differ, so a recorded query shows which one the service chose.
const QString kOutline = QStringLiteral("OUTLINE PROMPT");
const QString kProse = QStringLiteral("PROSE PROMPT");
const QString kSummary = QStringLiteral("SUMMARY PROMPT");

// Declared ahead because the constant below calls it while it is being initialised. The default
// argument stands here and may not be repeated at the definition.
QString chars(int n, char16_t c = u'x');
// Two sentences of 51 characters: two chunks under a budget of 80.
const QString kTwoChunks = chars(50, u'a') + QStringLiteral(". ") + chars(50, u'b') + u'.';

QString chars(int n, char16_t c)
{
    return QString(n, QChar(c));
}

class GemmaServiceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The file has to be marked as installed before a model is asked for.
        runtime.markInstalled(QStringLiteral("gemma-4-E2B-it.gguf"));
        model = syncWait(runtime.activeModel(8192, PreferredBackend::cpu));
        ASSERT_NE(model, nullptr);
    }

    std::unique_ptr<GemmaService> service(int budget = 12000)
    {
        // The sanitiser returns its input unchanged and records it, so the tests see exactly what
        // the service passed on. The lambda refers to the fixture, which outlives the services
        // made in its tests.
        return std::make_unique<GemmaService>(model, budget, [this](const QString &text) {
            sanitized.append(text);
            return text;
        });
    }

    GemmaService::PartialText recordPartials()
    {
        return [this](const QString &text) { partials.append(text); };
    }

    // Flattens the queries in the order in which the conversations were opened, giving one entry
    // for each attempt or chunk that was really asked.
    QStringList queries() const
    {
        QStringList all;
        for (const auto &conversation : runtime.conversations())
            all.append(conversation.queries);
        return all;
    }

    // Declared before the model, so that it is destroyed after it.
    ScriptedLlmRuntime runtime;
    std::shared_ptr<LlmInferenceModel> model;
    QStringList partials;
    QStringList sanitized;
};

} // namespace

TEST_F(GemmaServiceTest, AShortFirstAnswerIsAskedAgainWithTheSecondSamplingAndTheNudge)
{
    // One character too short: an answer of 40 is accepted elsewhere in these tests, 39 is asked
    // again.
    const QString shortAnswer = chars(39);
    const QString fullAnswer = chars(50, u'y');
    runtime.queueTexts({shortAnswer, QStringLiteral("  ") + fullAnswer + QStringLiteral("\n")});
    auto gemma = service();

    const QString body = syncWait(gemma->structure(QStringLiteral("the transcript"), NoteStyle::outline,
                                                   recordPartials(), kOutline, kProse));

    EXPECT_EQ(body, fullAnswer);
    const QString prompt = kOutline + QStringLiteral("\n\nTranscript:\nthe transcript");
    ASSERT_EQ(runtime.conversations().size(), 2);
    EXPECT_EQ(runtime.conversations()[0].sampling, (LlmSampling{1, 40, 0.6}));
    // Each further attempt raises all three sampling values: 1, 40, 0.6, then 2, 80, 1.1, then 3,
    // 120, 1.6.
    EXPECT_EQ(runtime.conversations()[1].sampling, (LlmSampling{2, 80, 1.1}));
    // The second attempt is a new conversation without memory of the first, so it repeats the
    // whole prompt before the nudge.
    EXPECT_EQ(queries(), (QStringList{prompt, prompt + QStringLiteral("\n\n") + kRetryNudge}));
    // Each stream shows its first piece at once and its whole text at the end; "" clears in between.
    EXPECT_EQ(partials, (QStringList{shortAnswer, shortAnswer, QString(), QStringLiteral("  ") + fullAnswer + u'\n',
                                     QStringLiteral("  ") + fullAnswer + u'\n'}));
    EXPECT_EQ(sanitized, (QStringList{shortAnswer, fullAnswer})) << "answers are trimmed, then sanitised";
    EXPECT_EQ(runtime.openConversationCount(), 0);
    EXPECT_EQ(gemma->inFlight(), 0);
}

TEST_F(GemmaServiceTest, AfterThreeShortAnswersTheLastIsUsedAsItCame)
{
    // All three answers are under 40 characters. After the third attempt the service stops asking
    // and takes the last one, even though it is a mere heading.
    runtime.queueTexts({QStringLiteral("a"), QStringLiteral("bb"), QStringLiteral("# Title")});
    auto gemma = service();
    EXPECT_EQ(syncWait(gemma->structure(QStringLiteral("t"), NoteStyle::prose, {}, kOutline, kProse)),
              QStringLiteral("# Title"));
    ASSERT_EQ(runtime.conversations().size(), 3);
    EXPECT_EQ(runtime.conversations()[2].sampling, (LlmSampling{3, 120, 1.6}));
    EXPECT_TRUE(runtime.conversations()[2].queries.first().startsWith(kProse + QStringLiteral("\n\nTranscript:\nt")));
    EXPECT_TRUE(runtime.conversations()[2].queries.first().endsWith(kRetryNudge));
}

TEST_F(GemmaServiceTest, PartialTextIsThrottledTo90Milliseconds)
{
    // Time now moves only when the test advances it, so the intervals below are exact.
    ScopedFakeTime time;
    // A reply without pieces or error that is held open: the test feeds and finishes it by hand.
    runtime.queueReply({{}, std::nullopt, true});
    auto gemma = service();
    auto body = startInBackground(gemma->structure(QStringLiteral("t"), NoteStyle::outline, recordPartials(), kOutline, kProse));
    // The sink exists only once the service has opened its conversation and asked, so it must not
    // be read before.
    ASSERT_TRUE(waitUntil([&] { return runtime.heldReply().has_value(); }));
    const LlmReplySink reply = *runtime.heldReply();

    // 40 characters are enough for the answer to be accepted; a shorter total would start another
    // attempt and spoil the list of partials.
    const QString first = chars(40);
    auto feed = [&](const QString &piece, std::chrono::milliseconds after) {
        time.advance(after);
        // Counted before the piece is sent, so that a partial it causes ends the wait. For a
        // throttled piece the wait runs out after 30 ms, which is expected, and so its result is
        // not checked.
        const qsizetype before = partials.size();
        reply.piece(piece);
        // The piece is handled once the event loop ran; a throttled one changes nothing.
        waitUntil([&] { return partials.size() > before; }, 30ms);
    };
    feed(first, 0ms); // at once
    feed(QStringLiteral("b"), 50ms);
    // An empty piece adds no text but still makes the service look at the time: 50 + 39 = 89 ms
    // since the last partial.
    feed(QString(), 39ms); // 89 ms: too early
    // At 90 ms the text is shown with both "b" and "c": throttled pieces are collected, not lost.
    feed(QStringLiteral("c"), 1ms); // 90 ms
    // Only 10 ms after the last partial, so this piece is held back until finish() shows the
    // complete text.
    feed(QStringLiteral("d"), 10ms);
    reply.finish();
    ASSERT_TRUE(waitUntil([&] { return body->done; }));

    EXPECT_EQ(partials, (QStringList{first, first + QStringLiteral("bc"), first + QStringLiteral("bcd")}));
    EXPECT_EQ(body->value, first + QStringLiteral("bcd"));
}

class ReviewFixGemmaThrottle : public GemmaServiceTest
{
};

TEST_F(ReviewFixGemmaThrottle, AWallClockSetBackDoesNotHoldThePartialText)
{
    ScopedFakeTime time;
    runtime.queueReply({{}, std::nullopt, true});
    auto gemma = service();
    auto body = startInBackground(gemma->structure(QStringLiteral("t"), NoteStyle::outline, recordPartials(), kOutline, kProse));
    ASSERT_TRUE(waitUntil([&] { return runtime.heldReply().has_value(); }));
    const LlmReplySink reply = *runtime.heldReply();
    // Unlike the helper of the previous test, this one leaves time alone, so that the wall clock
    // and the elapsed time can be moved separately.
    const auto feed = [&](const QString &piece) {
        const qsizetype before = partials.size();
        reply.piece(piece);
        waitUntil([&] { return partials.size() > before; }, 30ms);
    };

    const QString first = chars(40);
    feed(first);
    // The user sets the clock back an hour, then forward a day: 90 ms still pass between partials.
    time.clock().setNowMicros(time.clock().nowMicros() - 3600LL * 1000 * 1000);
    // 100 ms have passed although the wall clock reads almost an hour less. A throttle that
    // subtracted wall clock times would get a negative interval and hold "b" back.
    time.advance(100ms);
    feed(QStringLiteral("b"));
    // The opposite case: the clock jumps a day, but only 10 ms pass, so "c" has to wait. Shown at
    // once it would appear twice in the list, since the end of the stream shows the whole text
    // again.
    time.clock().setNowMicros(time.clock().nowMicros() + 24 * 3600LL * 1000 * 1000);
    time.advance(10ms);
    feed(QStringLiteral("c"));
    reply.finish();
    ASSERT_TRUE(waitUntil([&] { return body->done; }));

    EXPECT_EQ(partials, (QStringList{first, first + u'b', first + QStringLiteral("bc")}));
}

TEST_F(GemmaServiceTest, RuntimeFailuresCloseTheConversationAndPassOn)
{
    auto gemma = service();
    // Each row arms one failure, says whether partial text is requested, and gives the number of
    // conversations the failure adds. A failed opening adds none.
    struct Case {
        const char *name;
        std::function<void()> script;
        bool streamed;
        int conversations;
    };
    const Case cases[] = {
        {"open fails", [&] { runtime.failNextOpen(QStringLiteral("no memory")); }, false, 0},
        {"query fails", [&] { runtime.failNextQuery(QStringLiteral("too long")); }, false, 1},
        {"whole reply fails", [&] { runtime.queueReply({{}, QStringLiteral("crashed"), false}); }, false, 1},
        {"stream fails", [&] { runtime.queueReply({{QStringLiteral("par")}, QStringLiteral("crashed"), false}); }, true, 1},
    };
    // The runtime keeps its record through the loop, so the expected number is a running total: 0,
    // 1, 2, 3.
    int opened = 0;
    for (const Case &c : cases) {
        // Armed just before the request, as the runtime is shared and a failure set earlier would
        // hit the wrong case.
        c.script();
        auto task = gemma->structure(QStringLiteral("t"), NoteStyle::outline, c.streamed ? recordPartials() : nullptr,
                                     kOutline, kProse);
        EXPECT_THROW(syncWait(std::move(task)), LlmRuntimeException) << c.name;
        opened += c.conversations;
        // A short answer is worth another attempt, a runtime error is not: it passes straight to
        // the caller.
        EXPECT_EQ(runtime.conversations().size(), opened) << c.name << ": no retry after an error";
        EXPECT_EQ(runtime.openConversationCount(), 0) << c.name;
        EXPECT_EQ(gemma->inFlight(), 0) << c.name;
    }
    EXPECT_EQ(runtime.conversations().last().stopCalls, 1) << "a broken stream is cancelled";
}

TEST_F(GemmaServiceTest, ALongTranscriptIsStructuredChunkByChunkWithPartialTextAcrossChunks)
{
    // Both answers have 40 characters, so neither chunk is asked a second time.
    runtime.queueTexts({chars(40, u'a'), chars(40, u'b')});
    // The two sentences have 15 and 16 characters, 32 with the space between them. A budget of 20
    // takes one but not both, so the text is split between the sentences.
    auto gemma = service(20);
    const QString body = syncWait(gemma->structure(QStringLiteral("First one here. Second one here."),
                                                   NoteStyle::prose, recordPartials(), kOutline, kProse));

    EXPECT_EQ(body, chars(40, u'a') + QStringLiteral("\n\n") + chars(40, u'b'));
    EXPECT_EQ(queries(), (QStringList{kProse + QStringLiteral("\n\nTranscript:\nFirst one here."),
                                      kProse + QStringLiteral("\n\nTranscript:\nSecond one here.")}));
    // The partial text of the second chunk starts with the finished first one, so the text on
    // display does not drop back when a new chunk begins.
    EXPECT_EQ(partials.last(), body);
    EXPECT_TRUE(partials.contains(chars(40, u'a') + QStringLiteral("\n\n") + chars(40, u'b')));
}

TEST_F(GemmaServiceTest, HaltAndWaitStopsTheCurrentChunkAndStartsNoOther)
{
    auto gemma = service(20);
    syncWait(gemma->haltAndWait(), 1s); // nothing running: at once
    // A new service takes over, so the halt just made cannot influence the rest of the test.
    gemma = service(20);

    // Delivers one piece and then stays open, which leaves the service in the middle of its first
    // chunk.
    runtime.queueReply({{QStringLiteral("first chunk so far")}, std::nullopt, true});
    // Meant for the chunks that must not be asked; both have to be still in the queue at the end.
    runtime.queueTexts({chars(40), chars(40)});
    auto body = startInBackground(gemma->structure(QStringLiteral("One sentence here. Two sentence here. Three."),
                                                   NoteStyle::outline, recordPartials(), kOutline, kProse));
    // The first partial proves that the stream is running. Halting earlier would test a different
    // moment.
    ASSERT_TRUE(waitUntil([&] { return partials.size() == 1; }));

    auto halted = startInBackground(gemma->haltAndWait());
    ASSERT_TRUE(waitUntil([&] { return halted->done && body->done; }));
    // What has arrived so far is the result. It has 18 characters, under the usual minimum of 40,
    // but a halted request is not tried again.
    EXPECT_EQ(body->value, QStringLiteral("first chunk so far"));
    ASSERT_EQ(runtime.conversations().size(), 1);
    EXPECT_EQ(runtime.conversations().first().stopCalls, 1);
    EXPECT_EQ(runtime.queuedReplies(), 2);
    EXPECT_EQ(gemma->inFlight(), 0);
}

TEST_F(GemmaServiceTest, HaltedWhileAConversationOpensNothingIsAsked)
{
    runtime.holdNextOpen();
    runtime.queueTexts({chars(40)});
    auto gemma = service();
    // The task runs up to its first suspension within this call, so the opening is already held
    // when the next line checks it.
    auto title = startInBackground(gemma->titleFor(QStringLiteral("note")));
    ASSERT_TRUE(runtime.isOpenHeld());

    auto halted = startInBackground(gemma->haltAndWait());
    // The halt has to wait for the pending opening, because the conversation it yields must still
    // be closed.
    EXPECT_FALSE(halted->done);
    runtime.releaseOpen();
    ASSERT_TRUE(waitUntil([&] { return halted->done && title->done; }));
    // Once the opening is released the service notices the halt, closes the conversation without a
    // query and returns an empty title.
    EXPECT_EQ(title->value, QString());
    EXPECT_TRUE(runtime.conversations().first().queries.isEmpty());
    EXPECT_EQ(runtime.openConversationCount(), 0);
}

TEST_F(GemmaServiceTest, ASummaryOverSeveralChunksIsReducedOnceOverTheGatheredPoints)
{
    // The first answer has a point but no title, the second has both. The third answers the reduce
    // request, and its empty first line is an empty title.
    runtime.queueTexts({QStringLiteral("- Budget approved for next year and beyond"), QStringLiteral("Hiring\n- Hiring paused until spring arrives"),
                        QStringLiteral("\n- Two points in one line here, joined well.")});
    // The two sentences need 103 characters together and are split. The gathered point lines take
    // 42 + 1 + 36 = 79, which still fits into 80, so they can be reduced in one request.
    auto gemma = service(80);
    const SummaryResult summary = syncWait(gemma->summarize(kTwoChunks, kSummary));

    EXPECT_EQ(summary, (SummaryResult{QStringLiteral("Hiring"), {QStringLiteral("Two points in one line here, joined well.")}}))
        << "an empty reduced title falls back to the first chunk title";
    EXPECT_EQ(queries(), (QStringList{kSummary + QStringLiteral("\n\nText:\n") + chars(50, u'a') + u'.',
                                      kSummary + QStringLiteral("\n\nText:\n") + chars(50, u'b') + u'.',
                                      kSummary + QStringLiteral("\n\nText:\n- Budget approved for next year and beyond\n- Hiring paused until spring arrives")}));
}

TEST_F(GemmaServiceTest, ASummaryWhosePointsExceedTheBudgetKeepsTheFirstFiveWithoutAReduceRequest)
{
    // This point has 70 characters, 72 with its dash. With the five short ones at 5 each, line
    // break included, the points come to 97 and exceed the budget of 80.
    const QString longPoint = QStringLiteral("p1 ") + chars(67);
    runtime.queueTexts({QStringLiteral("- ") + longPoint + QStringLiteral("\n- p2\n- p3"),
                        QStringLiteral("Second title of the meeting\n- p4\n- p5\n- p6")});
    auto gemma = service(80);
    const SummaryResult summary = syncWait(gemma->summarize(kTwoChunks, kSummary));

    EXPECT_EQ(summary.title, QStringLiteral("Second title of the meeting"));
    // Without a reduce request the points are kept in the order they came and cut after five,
    // which drops "p6".
    EXPECT_EQ(summary.lines, (QStringList{longPoint, QStringLiteral("p2"), QStringLiteral("p3"), QStringLiteral("p4"),
                                          QStringLiteral("p5")}));
    EXPECT_EQ(runtime.conversations().size(), 2);
}

TEST_F(GemmaServiceTest, TitleForAcceptsAnyNonEmptyAnswerAndReadsAtMost1200Characters)
{
    // The heading marks and the label are stripped from the answer. It is shorter than 40
    // characters, but for a title any text will do.
    runtime.queueTexts({QStringLiteral("## Title: Weekly planning")});
    auto gemma = service();
    EXPECT_EQ(syncWait(gemma->titleFor(chars(1300))), QStringLiteral("Weekly planning"));
    EXPECT_EQ(queries(), QStringList{kTitlePrompt + QStringLiteral("\n\nNote:\n") + chars(1200)});

    // Blank answers count as empty, so all three attempts are used up and the title stays empty.
    // Together with the first request that makes 4 conversations.
    runtime.queueTexts({QString(), QStringLiteral("  "), QString()});
    EXPECT_EQ(syncWait(gemma->titleFor(QStringLiteral("note"))), QString());
    EXPECT_EQ(runtime.conversations().size(), 4);
}

TEST(GemmaPrompts, BuildersJoinPromptLabelAndMaterial)
{
    EXPECT_EQ(buildStructurePrompt(QStringLiteral("words"), NoteStyle::outline, kOutline, kProse),
              kOutline + QStringLiteral("\n\nTranscript:\nwords"));
    EXPECT_EQ(buildStructurePrompt(QStringLiteral("words"), NoteStyle::prose, kOutline, kProse),
              kProse + QStringLiteral("\n\nTranscript:\nwords"));
    EXPECT_EQ(buildSummaryPrompt(QStringLiteral("text"), kSummary), kSummary + QStringLiteral("\n\nText:\ntext"));
    // Only the beginning and the end are compared, which leaves the wording in between free to
    // change.
    EXPECT_TRUE(buildTitlePrompt(QStringLiteral("n")).startsWith(QStringLiteral("Write a title for the note below: ONE short line of at most 8 words \u2014 a label")));
    EXPECT_TRUE(buildTitlePrompt(QStringLiteral("n")).endsWith(QStringLiteral("no explanation.\n\nNote:\nn")));
    EXPECT_EQ(kRetryNudge, QStringLiteral("(Important: produce the COMPLETE output described above \u2014 not just a heading or title.)"));
}

// The match is case-sensitive and needs a digit after the word. It may be on any line, but must
// begin it.
TEST(GemmaPrompts, TranscriptHasSpeakersNeedsSpeakerAndANumberAtALineStart)
{
    EXPECT_TRUE(transcriptHasSpeakers(QStringLiteral("Speaker 1: hi\nSpeaker 2: hello")));
    EXPECT_TRUE(transcriptHasSpeakers(QStringLiteral("intro\nSpeaker 2: hello")));
    EXPECT_FALSE(transcriptHasSpeakers(QStringLiteral("intro\nspeaker 2: hello")));
    EXPECT_FALSE(transcriptHasSpeakers(QStringLiteral("intro\nSpeaker A: hello")));
    EXPECT_FALSE(transcriptHasSpeakers(QStringLiteral("the Speaker 2: said")));
}

TEST(GemmaGenerationSource, AnOutlineStartsFromAProseBodyWhenThereIsOne)
{
    const QString raw = QStringLiteral("raw words");
    // The fields are the note's style and body, then the style and body of its alternative
    // version.
    RegenerationNote outlineWithProseAlt{NoteStyle::outline, {QStringLiteral("Heading")}, NoteStyle::prose,
                                         {QStringLiteral("First."), QStringLiteral("  "), QStringLiteral("Second.")}};
    // The prose is taken from the alternative version; its blank paragraph is dropped and the
    // others are joined by an empty line.
    EXPECT_EQ(generationSource(outlineWithProseAlt, NoteStyle::outline, raw), QStringLiteral("First.\n\nSecond."));
    // New prose is written from the raw words, not from the earlier prose.
    EXPECT_EQ(generationSource(outlineWithProseAlt, NoteStyle::prose, raw), raw);

    // Here the note itself is prose and has no alternative, so its own body is the source.
    RegenerationNote prose{NoteStyle::prose, {QStringLiteral("Body one"), QString(), QStringLiteral("Body two")}, {}, {}};
    EXPECT_EQ(generationSource(prose, NoteStyle::outline, raw), QStringLiteral("Body one\n\nBody two"));

    RegenerationNote outlineOnly{NoteStyle::outline, {QStringLiteral("Heading")}, NoteStyle::outline, {QStringLiteral("x")}};
    // Neither version is prose, so the raw words are all there is to start from.
    EXPECT_EQ(generationSource(outlineOnly, NoteStyle::outline, raw), raw);
}
