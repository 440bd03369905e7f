/*
 * Plays the host's part of the audio encoding channel and checks what the encoder makes of its
 * answers. The encoder sends an "encode" call with paths, format and a job number; the fake host
 * may send "progress" calls back with that number before it replies. The reply settles the encode
 * as a file path or as nothing, and progress reaches the callback of the matching job only. The
 * two sides of a LocalMessengerPair carry the traffic, so no real encoder runs.
 */
#include "core/media/aac_audio_encoder.h"

#include "support/sync_wait.h"

#include <QTimer>

#include <gtest/gtest.h>

#include <vector>

using namespace orvane;
using orvane::test::syncWait;

namespace {

// The same channel serves both directions: "encode" goes from app to host, "progress" from host to
// app.
const QString kChannel = QStringLiteral("app.orvane/audio_encoder");

// The host's "progress" call for one job.
void sendProgress(LocalMessengerPair &pair, QVariant job, QVariant fraction, std::optional<MethodResult> *reply = nullptr)
{
    // Job and fraction are passed as variants so that a test can send a text or nothing where a
    // number belongs.
    pair.hostSide()->send(kChannel, QStringLiteral("progress"),
                          QVariantMap{{QStringLiteral("job"), job}, {QStringLiteral("fraction"), fraction}},
                          [reply](MethodResult r) {
                              // The answer is written through a plain pointer, so the caller's
                              // optional has to stay alive until it arrives.
                              if (reply)
                                  *reply = std::move(r);
                          });
}

} // namespace

// Follows one job from the request to the reply, with good, out-of-range and unusable progress
// reports on the way.
TEST(AacEncoder, EncodesThroughTheHostAndRoutesProgressByJob)
{
    LocalMessengerPair pair;
    QVariantMap seenArgs;
    std::vector<QString> order;
    pair.hostSide()->setHandler(kChannel, [&](const QString &method, const QVariant &args, MethodReply reply) {
        // A failed ASSERT leaves just this lambda, not the test, and the request then stays
        // without a reply.
        ASSERT_EQ(method, QStringLiteral("encode"));
        seenArgs = args.toMap();
        const int job = seenArgs.value(QStringLiteral("job")).toInt();
        sendProgress(pair, job, 0.25);
        // Above the range, so it is clamped and delivered as 1.0; the -0.2 further down arrives as
        // 0.0 in the same way.
        sendProgress(pair, job, 1.3);
        sendProgress(pair, job, QStringLiteral("0.5"));  // not a number
        sendProgress(pair, job, QVariant());              // not a number
        sendProgress(pair, job + 100, 0.75);              // nobody's job
        sendProgress(pair, job, -0.2);
        // Replies from a timer, after the handler has returned, as a host working in the
        // background would. The path is captured by value because the lambda outlives this call.
        QTimer::singleShot(5, [reply, out = seenArgs.value(QStringLiteral("outPath"))] {
            reply(MethodResult::success(out));
        });
    });

    AacAudioEncoder encoder(pair.appSide());
    std::vector<double> fractions;
    const auto encoded = syncWait(encoder.encode(QStringLiteral("/p/a.pcm"), QStringLiteral("/p/1.m4a"),
                                                 [&](double f) { fractions.push_back(f); }));
    EXPECT_EQ(encoded, QStringLiteral("/p/1.m4a"));
    // Of six reports three get through: 0.25 as it is, 1.3 as 1.0 and -0.2 as 0.0. The unusable
    // ones are dropped, not counted as zero.
    EXPECT_EQ(fractions, (std::vector<double>{0.25, 1.0, 0.0}));
    EXPECT_EQ(seenArgs.value(QStringLiteral("pcmPath")).toString(), QStringLiteral("/p/a.pcm"));
    EXPECT_EQ(seenArgs.value(QStringLiteral("outPath")).toString(), QStringLiteral("/p/1.m4a"));
    EXPECT_EQ(seenArgs.value(QStringLiteral("sampleRate")).toInt(), 16000);
    EXPECT_EQ(seenArgs.value(QStringLiteral("channels")).toInt(), 1);
    // Numbering starts at 1 for a new encoder, which the late report below relies on.
    EXPECT_EQ(seenArgs.value(QStringLiteral("job")).toInt(), 1);
    EXPECT_TRUE(encoder.handlerInstalled());

    // After the encode the job is forgotten: a late report reaches nobody and is answered null.
    std::optional<MethodResult> late;
    sendProgress(pair, 1, 0.9, &late);
    ASSERT_TRUE(late);
    EXPECT_EQ(late->kind, MethodResult::Kind::Success);
    // An invalid variant inside a success is the null answer. It differs from NotImplemented,
    // which would mean that no handler was there.
    EXPECT_FALSE(late->value.isValid());
    EXPECT_EQ(fractions.size(), 3u);
}

// Two jobs overlap on one encoder, with progress and replies both arriving in reverse order, so
// matching by arrival would mix them up.
TEST(AacEncoder, ConcurrentEncodesEachGetTheirOwnProgress)
{
    LocalMessengerPair pair;
    // Holds each reply until both requests have come in; the first entry belongs to job 1, the
    // second to job 2.
    std::vector<std::pair<int, MethodReply>> pending;
    pair.hostSide()->setHandler(kChannel, [&](const QString &, const QVariant &args, MethodReply reply) {
        pending.emplace_back(args.toMap().value(QStringLiteral("job")).toInt(), std::move(reply));
        if (pending.size() < 2)
            return;
        // Both are running: report out of order, then answer the second first.
        sendProgress(pair, 2, 0.5);
        sendProgress(pair, 1, 0.1);
        // The list is captured by reference, which works because the test is still waiting for
        // both encodes when the timer fires.
        QTimer::singleShot(1, [&pending] {
            pending[1].second(MethodResult::success(QStringLiteral("/out/2.m4a")));
            pending[0].second(MethodResult::success(QVariant()));
        });
    });

    AacAudioEncoder encoder(pair.appSide());
    std::vector<double> first, second;
    // Both encodes are started before either is waited for. Waiting for the first one here would
    // hang, since the host answers nobody until it has seen two requests.
    auto a = encoder.encode(QStringLiteral("/a.pcm"), QStringLiteral("/out/1.m4a"), [&](double f) { first.push_back(f); });
    auto b = encoder.encode(QStringLiteral("/b.pcm"), QStringLiteral("/out/2.m4a"), [&](double f) { second.push_back(f); });
    EXPECT_EQ(syncWait(std::move(b)), QStringLiteral("/out/2.m4a"));
    EXPECT_EQ(syncWait(std::move(a)), std::nullopt) << "the host answered null: no file";
    EXPECT_EQ(first, std::vector<double>{0.1});
    EXPECT_EQ(second, std::vector<double>{0.5});
    EXPECT_EQ(encoder.lastJob(), 2);
}

// Whatever goes wrong on the host's side, the caller gets an empty optional and no exception, so
// there is one outcome to handle.
TEST(AacEncoder, EveryHostFailureYieldsNone)
{
    struct Case {
        const char *why;
        std::function<void(MethodReply)> host; // empty: no handler at all
    };
    // The last row matters because a variant holding 42 would convert to the text "42"; the type
    // has to be checked before the value is taken as a path.
    const Case cases[] = {
        {"no handler", {}},
        {"not implemented", [](MethodReply r) { r(MethodResult::notImplemented()); }},
        {"args error", [](MethodReply r) { r(MethodResult::error(QStringLiteral("args"), QStringLiteral("pcmPath and outPath are required"))); }},
        {"null answer", [](MethodReply r) { r(MethodResult::success(QVariant())); }},
        {"empty path", [](MethodReply r) { r(MethodResult::success(QString())); }},
        {"not a path", [](MethodReply r) { r(MethodResult::success(42)); }},
    };
    for (const Case &c : cases) {
        // A new pair for each row keeps a handler from one case out of the next, above all out of
        // the row that wants none.
        LocalMessengerPair pair;
        if (c.host) {
            pair.hostSide()->setHandler(kChannel, [&c](const QString &, const QVariant &, MethodReply reply) {
                c.host(std::move(reply));
            });
        }
        AacAudioEncoder encoder(pair.appSide());
        bool called = false;
        EXPECT_EQ(syncWait(encoder.encode(QStringLiteral("/a.pcm"), QStringLiteral("/a.m4a"), [&](double) { called = true; })),
                  std::nullopt)
            << c.why;
        EXPECT_FALSE(called) << c.why;
    }
    // Without a messenger there is no one to ask, and the encode still ends with nothing instead
    // of failing on the null pointer.
    AacAudioEncoder noHost(nullptr);
    EXPECT_EQ(syncWait(noHost.encode(QStringLiteral("/a.pcm"), QStringLiteral("/a.m4a"))), std::nullopt);
}

// The encoder listens for progress only once a caller wants it, so a host that reports anyway is
// told that nothing is implemented.
TEST(AacEncoder, WithoutProgressCallbackNoHandlerIsInstalled)
{
    LocalMessengerPair pair;
    pair.hostSide()->setHandler(kChannel, [&](const QString &, const QVariant &args, MethodReply reply) {
        std::optional<MethodResult> progressReply;
        sendProgress(pair, args.toMap().value(QStringLiteral("job")), 0.5, &progressReply);
        // Needs the answer to be there as soon as sendProgress returns; the pair delivers it
        // without a turn of the event loop.
        ASSERT_TRUE(progressReply);
        EXPECT_EQ(progressReply->kind, MethodResult::Kind::NotImplemented) << "nothing listens on the app side";
        reply(MethodResult::success(args.toMap().value(QStringLiteral("outPath"))));
    });
    AacAudioEncoder encoder(pair.appSide());
    EXPECT_EQ(syncWait(encoder.encode(QStringLiteral("/a.pcm"), QStringLiteral("/a.m4a"))), QStringLiteral("/a.m4a"));
    EXPECT_EQ(syncWait(encoder.encode(QStringLiteral("/b.pcm"), QStringLiteral("/b.m4a"))), QStringLiteral("/b.m4a"));
    EXPECT_FALSE(encoder.handlerInstalled());
    EXPECT_EQ(encoder.lastJob(), 2) << "job numbers grow with every call";
}
