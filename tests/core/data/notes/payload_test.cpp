/*
 * Pins the exact text that note payloads are stored and shown as: version blocks, the alternate
 * generation and capture statistics, down to key order, spacing and rounding. The usual path is to
 * build a value, compare its encoding with a literal, decode that literal and compare again, then
 * feed in malformed input. How bad input is reported depends on the entry point: decodeBlocks
 * gives an empty list, the two decode functions give an empty optional, and fromCloud throws. The
 * tests share no mutable state, and the device capture sample is built afresh for each use.
 */
#include "core/data/notes/alt_generation.h"
#include "core/data/notes/capture_stats.h"
#include "core/data/notes/note_version.h"
#include "core/data/notes/payload_exception.h"
#include "platform/text/fixed_text.h"
#include "support/qt_printers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace orvane;
using namespace Qt::StringLiterals;

namespace {

// The id comes last so that most callers can leave it out, although NoteBlock itself takes it
// first. A block built without one is also what decoded blocks are compared with, because ids are
// not part of the encoded text.
NoteBlock block(NoteBlockType type, const QString &text, int indent = 0, const QString &id = {})
{
    return NoteBlock{id, type, text, indent};
}

// Compares field by field so that a mismatch names the field that differs. The size check has to
// be fatal, since the loop indexes both lists by the length of the first. A fatal assertion leaves
// only this helper, so the calling test still runs on after it.
void expectBlocks(const QList<NoteBlock> &actual, const QList<NoteBlock> &expected)
{
    ASSERT_EQ(actual.size(), expected.size());
    for (qsizetype i = 0; i < actual.size(); ++i) {
        // Puts the element index into the failure message, which otherwise would not say which
        // block differed.
        SCOPED_TRACE(i);
        EXPECT_EQ(actual[i].id, expected[i].id);
        EXPECT_EQ(actual[i].type, expected[i].type);
        EXPECT_EQ(actual[i].text, expected[i].text);
        EXPECT_EQ(actual[i].indent, expected[i].indent);
    }
}

// --- version blocks ---

TEST(Payload, EncodeBlocksIsCompactOrderedAndKeepsNonAsciiRaw)
{
    // No blocks encode as an empty JSON array, not as empty text.
    EXPECT_EQ(NoteVersion::encodeBlocks({}), u"[]"_s);
    const QList<NoteBlock> blocks{
        block(NoteBlockType::heading, u"Café “plan”"_s, 2, u"0b8f6a9e-0000-4000-8000-000000000000"_s),
        block(NoteBlockType::code, u"sh\nprintf \"a\\tb\"\n"_s),
        block(NoteBlockType::divider, u""_s),
    };
    const QString expected = uR"([{"type":"heading","text":"Café “plan”","indent":2},)"
                             uR"({"type":"code","text":"sh\nprintf \"a\\tb\"\n","indent":0},)"
                             uR"({"type":"divider","text":"","indent":0}])"_s;
    EXPECT_EQ(NoteVersion::encodeBlocks(blocks), expected);
    // The same blocks have to give the same text each time, so that two encodings can be compared
    // as strings.
    EXPECT_EQ(NoteVersion::encodeBlocks(blocks), NoteVersion::encodeBlocks(blocks));

    // The heading is expected without its id here, because the encoded text never carried it.
    expectBlocks(NoteVersion::decodeBlocks(expected),
                 {block(NoteBlockType::heading, u"Café “plan”"_s, 2), block(NoteBlockType::code, u"sh\nprintf \"a\\tb\"\n"_s),
                  block(NoteBlockType::divider, u""_s)});
}

TEST(Payload, DecodeBlocksReadsBadTextAsNoBlocksAndNeverAPartialList)
{
    // Covers missing text, JSON of the wrong shape, truncated JSON and arrays with one bad
    // element. The string "1" and the value true are both refused as an indent; neither is
    // converted to a number.
    const std::optional<QString> empties[] = {
        std::nullopt, u""_s, u"[]"_s, u"{}"_s, u"not json"_s, u"[{\"type\":\"heading\""_s, u"42"_s,
        // One element of the wrong kind spoils the whole array.
        uR"([{"type":"paragraph","text":"fine"},{"type":"paragraph","text":7}])"_s,
        uR"([{"type":"bullet","text":"a","indent":"1"}])"_s,
        uR"([{"type":"bullet","text":"a","indent":true}])"_s,
    };
    // The result is a plain list, so a caller cannot tell unreadable text from a stored empty
    // array.
    for (const auto &text : empties) {
        SCOPED_TRACE(text.value_or(u"<null>"_s).toStdString());
        EXPECT_TRUE(NoteVersion::decodeBlocks(text).isEmpty());
    }
}

TEST(Payload, DecodeBlocksFallsBackPerField)
{
    // Array elements that are not objects are skipped. Within an object, an unknown, missing or
    // even numeric type becomes a paragraph, whereas a numeric text would discard the whole list.
    // Null or missing text reads as empty, and a null or missing indent as 0. Fractions are cut
    // towards zero, so 2.9 gives 2 and -1.7 gives -1, and 1e300 is held at the largest int instead
    // of overflowing.
    const QString text = uR"(["skipped", 3, null,
        {"type":"callout","text":"unknown type"},
        {"type":7,"text":"numeric type"},
        {"text":"no type","indent":null},
        {"type":"bullet","indent":2.9},
        {"type":"numbered","text":null,"indent":-1.7},
        {"type":"heading","text":"big","indent":1e300}])"_s;
    // Nine elements go in and six blocks come out, in their original order.
    expectBlocks(NoteVersion::decodeBlocks(text), {
                                                       block(NoteBlockType::paragraph, u"unknown type"_s),
                                                       block(NoteBlockType::paragraph, u"numeric type"_s),
                                                       block(NoteBlockType::paragraph, u"no type"_s),
                                                       block(NoteBlockType::bullet, u""_s, 2),
                                                       block(NoteBlockType::numbered, u""_s, -1),
                                                       block(NoteBlockType::heading, u"big"_s, std::numeric_limits<int>::max()),
                                                   });
}

// --- alternate generation ---

TEST(Payload, AltGenerationEncodesInItsFixedOrderAndReadsBack)
{
    // The block carries an id only to show that the nested blocks drop it, just as the version
    // blocks do.
    const AltGeneration generation{NoteStyle::prose, u"Trip – day 1"_s,
                                   {block(NoteBlockType::bullet, u"[x] tickets"_s, 1, u"ignored-id"_s)},
                                   {u"We left early."_s, u"Rain."_s}};
    const QString expected = uR"({"style":"prose","title":"Trip – day 1",)"
                             uR"("blocks":[{"type":"bullet","text":"[x] tickets","indent":1}],)"
                             uR"("summary":["We left early.","Rain."]})"_s;
    EXPECT_EQ(generation.encode(), expected);

    const std::optional<AltGeneration> back = AltGeneration::decode(expected);
    // Has to be fatal, because the lines below dereference the optional.
    ASSERT_TRUE(back);
    EXPECT_EQ(back->style, NoteStyle::prose);
    EXPECT_EQ(back->title, generation.title);
    // Compared with a fresh block and not with generation.blocks, whose id did not survive the
    // encoding.
    expectBlocks(back->blocks, {block(NoteBlockType::bullet, u"[x] tickets"_s, 1)});
    EXPECT_EQ(back->summary, generation.summary);
}

TEST(Payload, AltGenerationDecodeToleratesMissingPartsButNotWrongKinds)
{
    // Style names are matched case-sensitively: "PROSE" is not "prose", so the style falls back to
    // outline without failing the decode.
    const std::optional<AltGeneration> bare = AltGeneration::decode(uR"({"style":"PROSE"})"_s);
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->style, NoteStyle::outline);
    EXPECT_TRUE(bare->title.isEmpty());
    EXPECT_TRUE(bare->blocks.isEmpty());
    EXPECT_TRUE(bare->summary.isEmpty());

    // An explicit null counts as a missing key. The bare 1 among the blocks is skipped and the
    // object after it is kept, the same leniency decodeBlocks shows.
    const std::optional<AltGeneration> nulls =
        AltGeneration::decode(uR"({"style":null,"title":null,"blocks":[1,{"text":"kept"}],"summary":null})"_s);
    ASSERT_TRUE(nulls);
    expectBlocks(nulls->blocks, {block(NoteBlockType::paragraph, u"kept"_s)});

    // The top level must be an object, so "[]" fails here although it is valid text for blocks. A
    // wrong kind at any depth rejects the whole generation: a block with a boolean text does not
    // merely empty the block list, and one number in the summary is enough.
    const std::optional<QString> absent[] = {
        std::nullopt,
        u""_s,
        u"[]"_s,
        u"nope"_s,
        uR"({"summary":["a",2]})"_s,
        uR"({"title":5})"_s,
        uR"({"blocks":"x"})"_s,
        uR"({"blocks":[{"text":false}]})"_s,
        uR"({"summary":"a"})"_s,
    };
    for (const auto &text : absent) {
        SCOPED_TRACE(text.value_or(u"<null>"_s).toStdString());
        EXPECT_FALSE(AltGeneration::decode(text));
    }
}

// --- capture statistics ---

CaptureStats deviceCapture()
{
    // The figures are chosen to fit together, because the Markdown report derives values from
    // them. The four chunks add up to the 5400 ms of transcription, and 12.25 s of total time over
    // 61.25 s of audio is exactly 0.2. Upload figures and peak memory stay unset, so that the
    // encoding shows their defaults. Changing a number here changes the expected texts in the
    // tests that use it.
    CaptureStats s;
    s.asrModel = u"small"_s;
    s.formatModel = u"Gemma 3n E2B"_s;
    s.asrBackend = u"GPU"_s;
    s.formatBackend = u"CPU"_s;
    s.segmentTargetSeconds = 20;
    s.audioSeconds = 61.25;
    s.segmentCount = 4;
    s.transcriptionMs = 5400;
    s.chunkMs = {1200, 1300, 1400, 1500};
    s.tailDrainMs = 900;
    s.structureMs = 8000;
    s.summarizeMs = 2000;
    s.transcriptChars = 812;
    s.outputChars = 950;
    s.prepMs = 150;
    s.totalMs = 12250;
    s.batteryConsumedPct = 2;
    s.maxBatteryTempC = 36.25;
    s.deviceModel = u"ThinkPad X1"_s;
    s.androidVersion = u"Windows 11 (26100)"_s;
    return s;
}

TEST(Payload, CaptureStatsEncodesAll23KeysInOrder)
{
    // Unset counters are written as 0 and unset optional figures as null, so a key is never left
    // out. The last piece uses the delimiter x because its text contains a closing parenthesis
    // followed by a quote, which would end an ordinary raw literal early.
    const QString expected =
        uR"({"asrModel":"small","formatModel":"Gemma 3n E2B","asrBackend":"GPU","formatBackend":"CPU",)"
        uR"("segmentTargetSeconds":20,"audioSeconds":61.25,"segmentCount":4,"transcriptionMs":5400,)"
        uR"("chunkMs":[1200,1300,1400,1500],"tailDrainMs":900,"structureMs":8000,"summarizeMs":2000,)"
        uR"("transcriptChars":812,"outputChars":950,"uploadBytes":0,"uploadMs":0,"prepMs":150,"totalMs":12250,)"
        uR"("batteryConsumedPct":2,"maxBatteryTempC":36.25,"deviceModel":"ThinkPad X1",)"
        uR"x("androidVersion":"Windows 11 (26100)","peakMemoryBytes":null})x"_s;
    EXPECT_EQ(deviceCapture().encode(), expected);

    const std::optional<CaptureStats> back = CaptureStats::decode(expected);
    ASSERT_TRUE(back);
    // Encoding the decoded value again checks every key at once, without a comparison for each
    // field.
    EXPECT_EQ(back->encode(), expected);

    // A whole number of seconds stays a JSON real.
    CaptureStats whole;
    whole.audioSeconds = 12.0;
    // The comma after 12.0 pins the end of the number, so a longer form such as 12.00 would fail.
    EXPECT_TRUE(whole.encode().contains(u"\"audioSeconds\":12.0,"_s));
}

TEST(Payload, CaptureStatsJsonStringIsIndentedByTwoSpaces)
{
    CaptureStats s;
    s.chunkMs = {5, 6};
    const QString text = s.toJsonString();
    EXPECT_TRUE(text.startsWith(u"{\n  \"asrModel\": \"—\",\n  \"formatModel\": \"—\",\n"_s)) << text.toStdString();
    // A filled array puts each element on its own line, one level deeper than its key, while an
    // empty one stays on a single line as [].
    EXPECT_TRUE(text.contains(u"\n  \"chunkMs\": [\n    5,\n    6\n  ],\n"_s)) << text.toStdString();
    EXPECT_TRUE(text.endsWith(u"\n  \"peakMemoryBytes\": null\n}"_s)) << text.toStdString();
    EXPECT_TRUE(CaptureStats().toJsonString().contains(u"\"chunkMs\": [],"_s));
}

TEST(Payload, CaptureStatsDecodeFillsDefaultsAndTruncates)
{
    // An empty object is valid input and gives a default value: a dash for model and backend
    // names, zero for counters and no value for the optional figures.
    const std::optional<CaptureStats> empty = CaptureStats::decode(u"{}"_s);
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->asrModel, u"—"_s);
    EXPECT_EQ(empty->formatModel, u"—"_s);
    EXPECT_EQ(empty->asrBackend, u"—"_s);
    EXPECT_EQ(empty->formatBackend, u"—"_s);
    EXPECT_EQ(empty->segmentCount, 0);
    EXPECT_EQ(empty->audioSeconds, 0.0);
    EXPECT_EQ(empty->totalMs, 0);
    EXPECT_TRUE(empty->chunkMs.isEmpty());
    EXPECT_FALSE(empty->batteryConsumedPct);
    EXPECT_FALSE(empty->maxBatteryTempC);
    EXPECT_FALSE(empty->deviceModel);
    EXPECT_FALSE(empty->androidVersion);
    EXPECT_FALSE(empty->peakMemoryBytes);
    // Covers the fields that are not checked one by one above.
    EXPECT_EQ(empty->encode(), CaptureStats().encode());

    // Integer fields cut fractions towards zero: 3.9 becomes 3, -2.5 becomes -2 and 1024.7 becomes
    // 1024, and the same holds inside chunkMs. Real fields accept whole numbers, and a null name
    // gets the dash as if its key were missing.
    const std::optional<CaptureStats> s = CaptureStats::decode(
        uR"({"segmentCount":3.9,"prepMs":-2.5,"audioSeconds":7,"chunkMs":[1.9,2],"asrModel":null,)"
        uR"("maxBatteryTempC":40,"peakMemoryBytes":1024.7})"_s);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->segmentCount, 3);
    EXPECT_EQ(s->prepMs, -2);
    EXPECT_EQ(s->audioSeconds, 7.0);
    // The extra parentheses keep the comma inside the braces from being read as a separator
    // between macro arguments.
    EXPECT_EQ(s->chunkMs, (QList<qint64>{1, 2}));
    EXPECT_EQ(s->asrModel, u"—"_s);
    EXPECT_EQ(s->maxBatteryTempC, 40.0);
    EXPECT_EQ(s->peakMemoryBytes, 1024);
}

TEST(Payload, CaptureStatsDecodeReadsAnyWrongKindAsAbsent)
{
    // One field of the wrong kind rejects the statistics as a whole. A null is fine as the value
    // of asrModel in the test above, but not as an element of chunkMs. The text "null" is valid
    // JSON and still fails, because only an object is accepted.
    const std::optional<QString> absent[] = {
        std::nullopt,
        u""_s,
        u"[]"_s,
        u"null"_s,
        u"{bad"_s,
        uR"({"segmentCount":"3"})"_s,
        uR"({"asrModel":5})"_s,
        uR"({"chunkMs":[1,"2"]})"_s,
        uR"({"chunkMs":[1,null]})"_s,
        uR"({"chunkMs":3})"_s,
        uR"({"deviceModel":true})"_s,
        uR"({"maxBatteryTempC":"hot"})"_s,
    };
    for (const auto &text : absent) {
        SCOPED_TRACE(text.value_or(u"<null>"_s).toStdString());
        EXPECT_FALSE(CaptureStats::decode(text));
    }
}

TEST(Payload, FromCloudTakesTheServiceFiguresAndTheClientTimings)
{
    // A null map means there are no service figures, which gives an empty result and not an
    // exception, even though client timings were passed.
    EXPECT_FALSE(CaptureStats::fromCloud(nullptr, 1, 2, 3, 4));

    // The segment count and the battery figure are there to be ignored: below, segmentCount stays
    // 0 and batteryConsumedPct stays empty. The others follow the decode rules, so 3100.8 is cut
    // to 3100 and the null becomes 0.
    const Json map = Json::parse(R"({"audioSeconds":42,"transcriptionMs":3100.8,"structureMs":2000,
        "summarizeMs":null,"outputChars":480,"segmentCount":9,"batteryConsumedPct":3})");
    // The four numbers are preparation time, total time, uploaded bytes and upload time. They are
    // all plain integers, so swapped arguments would still compile; distinct values make a swap
    // show up.
    const std::optional<CaptureStats> s = CaptureStats::fromCloud(map, 120, 9000, 1572864, 2000);
    ASSERT_TRUE(s);
    // Names the service leaves out become "cloud" for models and "Cloud" for backends, in place of
    // the dash that decode uses. The capital matters, because isCloud() compares the backend
    // exactly.
    EXPECT_EQ(s->asrModel, u"cloud"_s);
    EXPECT_EQ(s->formatModel, u"cloud"_s);
    EXPECT_EQ(s->asrBackend, u"Cloud"_s);
    EXPECT_EQ(s->formatBackend, u"Cloud"_s);
    EXPECT_EQ(s->audioSeconds, 42.0);
    EXPECT_EQ(s->transcriptionMs, 3100);
    EXPECT_EQ(s->structureMs, 2000);
    EXPECT_EQ(s->summarizeMs, 0);
    EXPECT_EQ(s->outputChars, 480);
    EXPECT_EQ(s->segmentCount, 0);
    EXPECT_EQ(s->segmentTargetSeconds, 0);
    EXPECT_EQ(s->tailDrainMs, 0);
    EXPECT_TRUE(s->chunkMs.isEmpty());
    EXPECT_EQ(s->prepMs, 120);
    EXPECT_EQ(s->totalMs, 9000);
    EXPECT_EQ(s->uploadBytes, 1572864);
    EXPECT_EQ(s->uploadMs, 2000);
    EXPECT_FALSE(s->batteryConsumedPct);
    EXPECT_TRUE(s->isCloud());

    const std::optional<CaptureStats> named =
        CaptureStats::fromCloud(Json::parse(R"({"asrModel":"whisper-large","asrBackend":"GPU"})"), 0, 0, 0, 0);
    ASSERT_TRUE(named);
    EXPECT_EQ(named->asrModel, u"whisper-large"_s);
    EXPECT_EQ(named->asrBackend, u"GPU"_s);
    // Still a cloud capture although the transcription backend is now "GPU", because the
    // formatting backend kept its "Cloud" default.
    EXPECT_TRUE(named->isCloud());

    // Here a wrong kind throws, where decode would return an empty optional. A top level that is
    // neither null nor an object throws as well.
    EXPECT_THROW(CaptureStats::fromCloud(Json::parse(R"({"audioSeconds":"42"})"), 0, 0, 0, 0), PayloadTypeException);
    EXPECT_THROW(CaptureStats::fromCloud(Json::parse(R"({"formatModel":1})"), 0, 0, 0, 0), PayloadTypeException);
    EXPECT_THROW(CaptureStats::fromCloud(Json::parse(R"([1])"), 0, 0, 0, 0), PayloadTypeException);
    // EXPECT_THROW checks only the type, so the message needs a catch block. FAIL() is reached
    // only if nothing was thrown.
    try {
        CaptureStats::fromCloud(Json::parse(R"({"outputChars":"many"})"), 0, 0, 0, 0);
        FAIL() << "no exception";
    } catch (const PayloadTypeException &e) {
        EXPECT_EQ(e.message(), u"\"outputChars\" is not a number"_s);
    }
}

TEST(Payload, CopyWithReplacesOnlyTheGivenFigures)
{
    const CaptureStats before = deviceCapture();
    // The designated initializer sets one member and leaves the others empty, and an empty member
    // means that the old value is kept.
    const CaptureStats after = before.copyWith({.summarizeMs = 777});
    CaptureStats expected = before;
    expected.summarizeMs = 777;
    EXPECT_EQ(after.encode(), expected.encode());
    // An optional figure that was absent before stays absent when it is not given.
    EXPECT_FALSE(after.peakMemoryBytes);

    // Filled by position, so this also pins the member order of the argument type. The small
    // distinct numbers reveal two members that were swapped.
    const CaptureStats all = before.copyWith({u"Qwen"_s, u"GPU"_s, 1, 2, 3, 4096});
    EXPECT_EQ(all.formatModel, u"Qwen"_s);
    EXPECT_EQ(all.formatBackend, u"GPU"_s);
    EXPECT_EQ(all.structureMs, 1);
    EXPECT_EQ(all.summarizeMs, 2);
    EXPECT_EQ(all.outputChars, 3);
    EXPECT_EQ(all.peakMemoryBytes, 4096);
    EXPECT_EQ(all.asrModel, before.asrModel);
    EXPECT_EQ(all.chunkMs, before.chunkMs);
}

TEST(Payload, LabelsAndByteCounts)
{
    CaptureStats s;
    // Only the two known model names get a "Whisper" label; others are shown as they are.
    const std::pair<QString, QString> labels[] = {
        {u"base"_s, u"Whisper base"_s},
        {u"small"_s, u"Whisper small"_s},
        {u"largeTurbo"_s, u"largeTurbo"_s},
        {u"cloud"_s, u"cloud"_s},
    };
    for (const auto &[model, label] : labels) {
        s.asrModel = model;
        EXPECT_EQ(s.asrModelLabel(), label);
    }
    // The loop leaves asrModel at "cloud", so this shows that the model name plays no part; only a
    // backend spelled exactly "Cloud" counts.
    EXPECT_FALSE(s.isCloud());
    s.formatBackend = u"Cloud"_s;
    EXPECT_TRUE(s.isCloud());
    s.formatBackend = u"cloud"_s;
    EXPECT_FALSE(s.isCloud());

    // Anything below 1024, negative numbers included, is printed in bytes. Kilobytes are rounded
    // to whole numbers: 1535 / 1024 is just under 1.5 and gives 1, while 1536 gives 2. The unit is
    // chosen before rounding, so 1048575 reads "1024 KB" and not "1.0 MB". Megabytes have one
    // decimal and are the largest unit, hence "10000.0 MB".
    const std::pair<qint64, QString> bytes[] = {
        {0, u"0 B"_s},           {1023, u"1023 B"_s},         {1024, u"1 KB"_s},        {1536, u"2 KB"_s},
        {1535, u"1 KB"_s},       {1048575, u"1024 KB"_s},     {1048576, u"1.0 MB"_s},   {1572864, u"1.5 MB"_s},
        {-5, u"-5 B"_s},         {10485760000, u"10000.0 MB"_s},
    };
    for (const auto &[n, text] : bytes)
        EXPECT_EQ(CaptureStats::formatBytes(n), text) << n;
}

TEST(Payload, FixedPointTextRoundsTheStoredValueHalfUp)
{
    // Rounding works on the exact binary value and not on the decimal in the source. 0.35 and
    // 1.005 are stored slightly low and round down, while 0.25, 0.125 and 2.5 are exact ties. Ties
    // move away from zero, so -0.25 gives -0.3 and 2.5 gives 3, not the even neighbour 2. A carry
    // may add a digit, as in 9.96 to 10.0, and tiny values never switch to exponent form.
    const struct {
        double value;
        int digits;
        QString text;
    } cases[] = {
        {0.25, 1, u"0.3"_s},       {0.35, 1, u"0.3"_s} /* stored just below 0.35 */,
        {1.005, 2, u"1.00"_s},     {0.125, 2, u"0.13"_s},
        {2.5, 0, u"3"_s},          {3.5, 0, u"4"_s},
        {9.96, 1, u"10.0"_s},      {99.999, 2, u"100.00"_s},
        {0.0, 1, u"0.0"_s},        {-0.25, 1, u"-0.3"_s},
        {1e-7, 2, u"0.00"_s},      {1234567.0, 0, u"1234567"_s},
        {61.25, 1, u"61.3"_s},     {0.2, 2, u"0.20"_s},
        {std::nan(""), 1, u"NaN"_s}, {std::numeric_limits<double>::infinity(), 1, u"Infinity"_s},
    };
    for (const auto &c : cases)
        EXPECT_EQ(toFixed(c.value, c.digits), c.text) << c.value << " " << c.digits;
}

TEST(Payload, MarkdownReportOfAnOnDeviceCapture)
{
    // Several rows are derived. The post-record total is 900 + 8000 + 2000 = 10900 ms, output
    // speed is 950 characters over the 10 s of shaping and summarizing, and the realtime factor is
    // 12.25 s / 61.25 s = 0.20. Lengths and temperatures have one decimal, so 61.25 shows as 61.3.
    // There are no upload or peak memory rows, because the sample has no such figures, and the
    // text ends without a line break.
    const QString expected = u"# Capture stats\n"
                             "\n"
                             "## Models\n"
                             "| Field | Value |\n"
                             "| --- | --- |\n"
                             "| Transcription | Whisper small · GPU |\n"
                             "| Formatting | Gemma 3n E2B · CPU |\n"
                             "\n"
                             "## Audio\n"
                             "| Field | Value |\n"
                             "| --- | --- |\n"
                             "| Length (s) | 61.3 |\n"
                             "| Segments | 4 |\n"
                             "| Segment target (s) | 20 |\n"
                             "| Transcript (chars) | 812 |\n"
                             "\n"
                             "## Timing\n"
                             "| Field | Value |\n"
                             "| --- | --- |\n"
                             "| Prep (ms) | 150 |\n"
                             "| Transcription total (ms) | 5400 |\n"
                             "| Post-record total (ms) | 10900 |\n"
                             "| Tail transcription (ms) | 900 |\n"
                             "| Shaping (ms) | 8000 |\n"
                             "| Summarizing (ms) | 2000 |\n"
                             "| Output (chars) | 950 |\n"
                             "| Output speed (chars/s) | 95.0 |\n"
                             "| Total end-to-end (ms) | 12250 |\n"
                             "| Speed (× realtime) | 0.20 |\n"
                             "\n"
                             "## Device\n"
                             "| Field | Value |\n"
                             "| --- | --- |\n"
                             "| Model | ThinkPad X1 |\n"
                             "| OS | Windows 11 (26100) |\n"
                             "| Battery used (%) | 2 |\n"
                             "| Max battery temp (°C) | 36.3 |\n"
                             "\n"
                             "## Per-chunk ASR (ms)\n"
                             "| Chunk | ms |\n"
                             "| --- | --- |\n"
                             "| 1 | 1200 |\n"
                             "| 2 | 1300 |\n"
                             "| 3 | 1400 |\n"
                             "| 4 | 1500 |"_s;
    EXPECT_EQ(deviceCapture().toMarkdown(), expected);
}

TEST(Payload, MarkdownReportOfACloudCaptureWithoutAudioLength)
{
    // Dereferencing directly is fine here, because only a null map gives an empty result.
    // Preparation time is 0 and audio length is missing, which is what drives the omitted rows
    // below.
    CaptureStats s = *CaptureStats::fromCloud(Json::parse(R"({"transcriptionMs":3000})"), 0, 9000, 1572864, 2000);
    // One byte over 3 MB, which still has to print as 3.0 MB.
    s.peakMemoryBytes = 3 * 1048576 + 1;
    const QString report = s.toMarkdown();
    EXPECT_TRUE(report.contains(u"| Transcription | cloud · Cloud |\n"_s));
    // A missing audio length prints as 0.0, but a zero segment count or target prints as a dash.
    EXPECT_TRUE(report.contains(u"| Length (s) | 0.0 |\n| Segments | — |\n| Segment target (s) | — |\n"_s));
    // 1572864 bytes are 1.5 MB, and over 2000 ms that is 0.75 MB/s. Matching the rows as one
    // string also proves that they sit directly under the Timing header.
    EXPECT_TRUE(report.contains(u"## Timing\n| Field | Value |\n| --- | --- |\n"
                                "| Upload size | 1.5 MB |\n| Upload time (ms) | 2000 (0.75 MB/s) |\n"
                                "| Transcription total (ms) | 3000 |\n"_s))
        << report.toStdString();
    EXPECT_TRUE(report.contains(u"| Tail transcription (ms) | — |\n"_s));
    // The blank line right after the total shows that the section ends there, with no realtime row
    // following.
    EXPECT_TRUE(report.contains(u"| Total end-to-end (ms) | 9000 |\n\n"_s)) << report.toStdString();
    // Rows without a usable figure are left out entirely: no preparation time, no output to divide
    // by its time, no audio length to compare with, and no chunks to list.
    EXPECT_FALSE(report.contains(u"Prep (ms)"_s));
    EXPECT_FALSE(report.contains(u"Output speed"_s));
    EXPECT_FALSE(report.contains(u"realtime"_s));
    EXPECT_FALSE(report.contains(u"Per-chunk"_s));
    EXPECT_TRUE(report.endsWith(u"| Max battery temp (°C) | — |\n| Peak memory | 3.0 MB |"_s)) << report.toStdString();

    // With a time but no byte count there is no rate to work out, so the row shows the bare
    // milliseconds.
    CaptureStats uploadOnlyTime;
    uploadOnlyTime.uploadMs = 500;
    EXPECT_TRUE(uploadOnlyTime.toMarkdown().contains(u"| Upload time (ms) | 500 |\n"_s));
}

} // namespace
