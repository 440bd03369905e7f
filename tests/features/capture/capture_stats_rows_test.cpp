/*
 * Turns capture figures into the rows of a stats panel and checks their text, then checks the
 * button that copies the report. The table tests fill a CaptureStats, pass it to captureStatsRows
 * and look values up by label; the cloud case starts from the same device figures and alters some
 * of them. A row can be missing, hold a dash or read zero, and the tests keep these outcomes
 * apart. The copy test drives its model on a fake clock and reads the application's clipboard.
 */
#include "features/capture/capture_stats_rows.h"
#include "features/capture/stats_copy_button_model.h"
#include "platform/time/fake_time.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>

#include <algorithm>

using namespace orvane;
using namespace std::chrono_literals;
using namespace Qt::Literals::StringLiterals;
using Kind = CaptureStatsRow::Kind;

namespace {

QString valueOf(const QList<CaptureStatsRow> &rows, const QString &label)
{
    for (const CaptureStatsRow &row : rows) {
        // Headings are passed over, so a section whose text equals a row's label is not taken for
        // that row. The match is exact, which keeps "Transcription" apart from "Transcription
        // (total)".
        if (row.label == label && row.kind != Kind::section)
            return row.value;
    }
    // A marker of its own tells a missing row from one that holds an empty value or a dash.
    return QStringLiteral("<absent>");
}

CaptureStats deviceStats()
{
    CaptureStats stats;
    stats.asrModel = QStringLiteral("base");
    stats.asrBackend = QStringLiteral("CPU");
    stats.formatModel = QStringLiteral("Qwen 0.5B");
    stats.formatBackend = QStringLiteral("CPU");
    stats.audioSeconds = 3725.4;
    stats.segmentCount = 12;
    stats.segmentTargetSeconds = 30;
    stats.transcriptChars = 5400;
    stats.transcriptionMs = 59'400;
    stats.tailDrainMs = 900;
    stats.structureMs = 1'000;
    stats.summarizeMs = 1'000;
    stats.outputChars = 900;
    stats.totalMs = 4'000;
    stats.chunkMs = {310, 295};
    return stats;
}

TEST(CaptureStats, TimesAndLengthsReadAsThePanelWritesThem)
{
    // The unit changes at 1000 ms and again where the seconds round up to a full minute: 59,400 ms
    // keeps its decimal, but 59,500 ms already reads 1m 0s.
    const std::pair<qint64, const char *> times[] = {
        {999, "999ms"}, {1000, "1.0s"}, {12'345, "12.3s"}, {59'400, "59.4s"}, {59'500, "1m 0s"},
        {60'000, "1m 0s"}, {125'000, "2m 5s"},
    };
    for (const auto &[ms, text] : times)
        EXPECT_EQ(formatStatsMs(ms), QLatin1String(text)) << ms;
    // 3725.4 s is 3600 + 120 + 5 s and gets an hour field; 187.2 s has none and pads its minutes
    // to two digits.
    EXPECT_EQ(formatStatsDuration(3725.4), QStringLiteral("1:02:05"));
    EXPECT_EQ(formatStatsDuration(187.2), QStringLiteral("03:07"));
}

TEST(CaptureStats, ADeviceCaptureListsItsSectionsAndFiguresInOrder)
{
    const QList<CaptureStatsRow> rows = captureStatsRows(deviceStats());
    QStringList sections;
    for (const CaptureStatsRow &row : rows) {
        if (row.kind == Kind::section)
            sections << row.label;
    }
    EXPECT_EQ(sections, (QStringList{"MODELS", "AUDIO", "TIMING", "DEVICE", "PER-CHUNK ASR (MS)"}));
    EXPECT_EQ(valueOf(rows, u"Transcription"_s), QStringLiteral("Whisper base \u00B7 CPU"));
    EXPECT_EQ(valueOf(rows, u"Length"_s), QStringLiteral("1:02:05"));
    EXPECT_EQ(valueOf(rows, u"Segments"_s), QStringLiteral("12 \u00B7 30s target"));
    EXPECT_EQ(valueOf(rows, u"Transcription (total)"_s), QStringLiteral("59.4s"));
    // Tail drain, structure and summarize add up to 900 + 1000 + 1000 = 2900 ms; the 59,400 ms of
    // transcription stay out.
    EXPECT_EQ(valueOf(rows, u"Post-record (total)"_s), QStringLiteral("2.9s"));
    EXPECT_EQ(valueOf(rows, u"Tail transcription"_s), QStringLiteral("900ms"));
    // 900 characters over the 2 s of structure plus summarize make 450 a second.
    EXPECT_EQ(valueOf(rows, u"Output speed"_s), QStringLiteral("450.0 chars/s"));
    // The ratio is total time over audio length, so less is faster: 4 s for 3725.4 s is about
    // 0.001 and prints as 0.00.
    EXPECT_EQ(valueOf(rows, u"Speed"_s), QStringLiteral("0.00\u00D7 realtime"));
    EXPECT_EQ(valueOf(rows, u"Battery used"_s), QStringLiteral("\u2014"));
    EXPECT_EQ(rows.back(), (CaptureStatsRow{Kind::paragraph, {}, QStringLiteral("310, 295")}));
    // Without an upload, the upload rows and "Prep" stay out; no peak memory was measured.
    for (const char *absent : {"Prep", "Upload size", "Upload time", "Peak memory"})
        EXPECT_EQ(valueOf(rows, QLatin1String(absent)), QStringLiteral("<absent>")) << absent;

    const auto indented = std::count_if(rows.begin(), rows.end(), [](const auto &r) { return r.kind == Kind::indented; });
    EXPECT_EQ(indented, 3);
}

TEST(CaptureStats, ACloudCaptureDashesTheDeviceOnlyFiguresAndShowsItsUpload)
{
    CaptureStats stats = deviceStats();
    stats.asrModel = stats.formatModel = QStringLiteral("cloud");
    stats.asrBackend = stats.formatBackend = QStringLiteral("Cloud");
    stats.prepMs = 420;
    stats.uploadBytes = 2 * 1048576;
    stats.uploadMs = 4'000;
    stats.audioSeconds = 8.0;
    stats.totalMs = 10'000;
    stats.chunkMs.clear();
    const QList<CaptureStatsRow> rows = captureStatsRows(stats);
    EXPECT_EQ(valueOf(rows, u"Segments"_s), QStringLiteral("\u2014"));
    EXPECT_EQ(valueOf(rows, u"Tail transcription"_s), QStringLiteral("\u2014"));
    EXPECT_EQ(valueOf(rows, u"Prep"_s), QStringLiteral("420ms"));
    EXPECT_EQ(valueOf(rows, u"Upload time"_s), QStringLiteral("4.0s \u00B7 0.50 MB/s"));
    // 10 s of work for 8 s of audio gives 10 / 8 = 1.25.
    EXPECT_EQ(valueOf(rows, u"Speed"_s), QStringLiteral("1.25\u00D7 realtime"));
    EXPECT_NE(rows.back().kind, Kind::paragraph) << "no chunk times, no chunk section";
}

TEST(CaptureStats, ZeroTimingsHideTheRowsThatDependOnThem)
{
    CaptureStats stats;
    const QList<CaptureStatsRow> rows = captureStatsRows(stats);
    for (const char *absent : {"Prep", "Upload size", "Upload time", "Output speed", "Total (end-to-end)", "Speed"})
        EXPECT_EQ(valueOf(rows, QLatin1String(absent)), QStringLiteral("<absent>")) << absent;
    // A zero alone does not remove a row: this one stays and reads 0ms.
    EXPECT_EQ(valueOf(rows, u"Shaping"_s), QStringLiteral("0ms"));
}

TEST(CaptureStats, CopyNamesTheFormatAndASecondCopyRestartsTheTime)
{
    ScopedFakeTime time;
    StatsCopyButtonModel copy;
    copy.setMarkdown(QStringLiteral("# Report"));
    copy.setJson(QStringLiteral("{}"));
    EXPECT_EQ(copy.label(), QStringLiteral("Copy"));

    copy.copyMarkdown();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("# Report"));
    EXPECT_EQ(copy.label(), QStringLiteral("Copied \u00B7 Markdown"));
    EXPECT_EQ(copy.icon(), QStringLiteral("check"));

    // The label is back 1600 ms after a copy at the latest, so the first copy's countdown would be
    // over before 2000 ms. Still reading "Copied" at that point shows that this second copy began
    // the countdown anew.
    time.advance(1000ms);
    copy.copyJson();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("{}"));
    time.advance(1000ms); // 2000 ms after the first copy, 1000 after the second
    EXPECT_EQ(copy.label(), QStringLiteral("Copied \u00B7 JSON"));
    time.advance(600ms);
    EXPECT_EQ(copy.label(), QStringLiteral("Copy"));
    EXPECT_EQ(copy.icon(), QStringLiteral("copy"));
}

} // namespace
