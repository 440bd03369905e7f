// The two texts people see of the capture statistics: byte counts and the Markdown report.

#include "core/data/notes/capture_stats.h"

#include "platform/text/fixed_text.h"
#include "platform/text/trim.h"

#include <cmath>
#include <utility>
#include <vector>

using namespace Qt::StringLiterals;

namespace orvane {

namespace {

// Stands in a cell whose figure is absent or does not apply, so the row itself stays in place.
const QString kDash = u"\u2014"_s;

using Rows = std::vector<std::pair<QString, QString>>;

QString table(const Rows &rows)
{
    QString text = u"| Field | Value |\n| --- | --- |\n"_s;
    for (const auto &[field, value] : rows)
        text += u"| "_s + field + u" | "_s + value + u" |\n"_s;
    return text;
}

// The closing blank line separates this section from the next heading; toMarkdown trims it off the
// end of the report.
QString section(const QString &heading, const Rows &rows)
{
    return u"## "_s + heading + u'\n' + table(rows) + u'\n';
}

QString number(qint64 n)
{
    return QString::number(n);
}

} // namespace

// Units are powers of 1024, and the unit is chosen before rounding: 1536 bytes give 1.5 and read
// "2 KB", while 1048575 is still below the MB limit and reads "1024 KB".
QString CaptureStats::formatBytes(qint64 bytes)
{
    if (bytes >= 1048576)
        return toFixed(double(bytes) / 1048576.0, 1) + u" MB"_s;
    if (bytes >= 1024)
        return toFixed(double(bytes) / 1024.0, 0) + u" KB"_s;
    return number(bytes) + u" B"_s;
}

QString CaptureStats::toMarkdown() const
{
    const bool cloud = isCloud();
    QString text = u"# Capture stats\n\n"_s;

    text += section(u"Models"_s, {
                                     {u"Transcription"_s, asrModelLabel() + u" \u00B7 "_s + asrBackend},
                                     {u"Formatting"_s, formatModel + u" \u00B7 "_s + formatBackend},
                                 });

    text += section(u"Audio"_s, {
                                    {u"Length (s)"_s, toFixed(audioSeconds, 1)},
                                    {u"Segments"_s, cloud ? kDash : number(segmentCount)},
                                    {u"Segment target (s)"_s, cloud ? kDash : number(segmentTargetSeconds)},
                                    {u"Transcript (chars)"_s, number(transcriptChars)},
                                });

    // Rows added under a condition are left out when their figure is zero; the unconditional ones
    // appear even as 0, so the table's length varies between captures.
    Rows timing;
    if (prepMs > 0)
        timing.emplace_back(u"Prep (ms)"_s, number(prepMs));
    if (uploadBytes > 0)
        timing.emplace_back(u"Upload size"_s, formatBytes(uploadBytes));
    if (uploadMs > 0) {
        QString value = number(uploadMs);
        if (uploadBytes > 0) {
            // The enclosing test keeps the divisor above zero. 3145728 bytes in 1500 ms are 3 MB
            // over 1.5 s, shown as "2.00 MB/s".
            const double rate = double(uploadBytes) / 1048576.0 / (double(uploadMs) / 1000.0);
            value += u" ("_s + toFixed(rate, 2) + u" MB/s)"_s;
        }
        timing.emplace_back(u"Upload time (ms)"_s, value);
    }
    timing.emplace_back(u"Transcription total (ms)"_s, number(transcriptionMs));
    // Leaves out preparation and upload, so it can differ from the end-to-end row. The tail time
    // counts here even when its own row shows a dash.
    timing.emplace_back(u"Post-record total (ms)"_s, number(tailDrainMs + structureMs + summarizeMs));
    timing.emplace_back(u"Tail transcription (ms)"_s, cloud ? kDash : number(tailDrainMs));
    timing.emplace_back(u"Shaping (ms)"_s, number(structureMs));
    timing.emplace_back(u"Summarizing (ms)"_s, number(summarizeMs));
    timing.emplace_back(u"Output (chars)"_s, number(outputChars));
    // Both generation steps share one speed figure, skipped at zero to avoid dividing by it: 1200
    // characters in 4000 ms give "300.0".
    const qint64 generationMs = structureMs + summarizeMs;
    if (generationMs > 0)
        timing.emplace_back(u"Output speed (chars/s)"_s,
                            toFixed(double(outputChars) / (double(generationMs) / 1000.0), 1));
    if (totalMs > 0)
        timing.emplace_back(u"Total end-to-end (ms)"_s, number(totalMs));
    // Processing time divided by audio length, so lower is faster: 30000 ms for 60 s of audio
    // gives "0.50". Both must be positive, as the length is the divisor.
    if (audioSeconds > 0 && totalMs > 0)
        timing.emplace_back(u"Speed (\u00D7 realtime)"_s, toFixed((double(totalMs) / 1000.0) / audioSeconds, 2));
    text += section(u"Timing"_s, timing);

    Rows device{
        {u"Model"_s, deviceModel.value_or(kDash)},
        {u"OS"_s, androidVersion.value_or(kDash)},
        {u"Battery used (%)"_s, batteryConsumedPct ? number(*batteryConsumedPct) : kDash},
        {u"Max battery temp (\u00B0C)"_s, maxBatteryTempC ? toFixed(*maxBatteryTempC, 1) : kDash},
    };
    // Unlike the rows above, an unmeasured peak drops its row instead of showing a dash.
    if (peakMemoryBytes)
        device.emplace_back(u"Peak memory"_s, formatBytes(*peakMemoryBytes));
    text += section(u"Device"_s, device);

    if (!chunkMs.isEmpty()) {
        text += u"## Per-chunk ASR (ms)\n| Chunk | ms |\n| --- | --- |\n"_s;
        // Chunks are numbered from 1 for the reader, while the list index starts at 0.
        for (qsizetype i = 0; i < chunkMs.size(); ++i)
            text += u"| "_s + number(i + 1) + u" | "_s + number(chunkMs.at(i)) + u" |\n"_s;
    }
    return trimWsEnd(text);
}

} // namespace orvane
