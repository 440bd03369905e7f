/*
 * Stores the measurements of one capture as JSON, reads them back, and builds them from a
 * statistics map of the cloud. The two readers share the same member helpers but treat errors
 * differently: decode swallows them and gives nothing, while fromCloud lets them reach its caller.
 * In both, a missing or null member counts as absent and takes a fallback, and only a value of the
 * wrong kind is an error.
 */
#include "core/data/notes/capture_stats.h"

#include "core/data/notes/block_json.h"

namespace orvane {

using detail::jsonInteger;
using detail::jsonReal;
using detail::jsonString;

namespace {

// An empty optional becomes a JSON null, so the key is still written. QString needs its own branch
// because it has to become a std::string first; if constexpr keeps the branch that doesn't apply
// from being compiled for T.
template<typename T>
Json orNull(const std::optional<T> &value)
{
    if (!value)
        return nullptr;
    if constexpr (std::is_same_v<T, QString>)
        return value->toStdString();
    else
        return *value;
}

// The member `key` of `object` when it is present and not null.
const Json *member(const Json &object, const char *key)
{
    // The result points into the object, so it is valid only while that object lives unchanged.
    const auto it = object.find(key);
    return it == object.end() || it->is_null() ? nullptr : &*it;
}

// The fallback covers absence only; a number stored under the key throws instead of being
// replaced. integerOr and realOr follow the same rule.
QString textOr(const Json &object, const char *key, const QString &fallback)
{
    const Json *value = member(object, key);
    return value ? jsonString(*value, key) : fallback;
}

qint64 integerOr(const Json &object, const char *key, qint64 fallback = 0)
{
    const Json *value = member(object, key);
    return value ? jsonInteger(*value, key) : fallback;
}

// Whole numbers are accepted as well, so 12 reads as 12.0.
double realOr(const Json &object, const char *key, double fallback = 0.0)
{
    const Json *value = member(object, key);
    return value ? jsonReal(*value, key) : fallback;
}

} // namespace

// The keys must match those in decode by hand: one renamed here alone would read back as its
// fallback, without an error.
Json CaptureStats::toMap() const
{
    Json chunks = Json::array();
    for (const qint64 ms : chunkMs)
        chunks.push_back(ms);

    Json map = Json::object();
    map["asrModel"] = asrModel.toStdString();
    map["formatModel"] = formatModel.toStdString();
    map["asrBackend"] = asrBackend.toStdString();
    map["formatBackend"] = formatBackend.toStdString();
    map["segmentTargetSeconds"] = segmentTargetSeconds;
    map["audioSeconds"] = audioSeconds;
    map["segmentCount"] = segmentCount;
    map["transcriptionMs"] = transcriptionMs;
    map["chunkMs"] = std::move(chunks);
    map["tailDrainMs"] = tailDrainMs;
    map["structureMs"] = structureMs;
    map["summarizeMs"] = summarizeMs;
    map["transcriptChars"] = transcriptChars;
    map["outputChars"] = outputChars;
    map["uploadBytes"] = uploadBytes;
    map["uploadMs"] = uploadMs;
    map["prepMs"] = prepMs;
    map["totalMs"] = totalMs;
    // These five may be unknown, and null keeps that apart from a measured 0.
    map["batteryConsumedPct"] = orNull(batteryConsumedPct);
    map["maxBatteryTempC"] = orNull(maxBatteryTempC);
    map["deviceModel"] = orNull(deviceModel);
    map["androidVersion"] = orNull(androidVersion);
    map["peakMemoryBytes"] = orNull(peakMemoryBytes);
    return map;
}

QString CaptureStats::encode() const
{
    return detail::compactJson(toMap());
}

// The same map as encode, but indented by two spaces over several lines. Invalid UTF-8 is
// replaced, not thrown on.
QString CaptureStats::toJsonString() const
{
    return QString::fromStdString(toMap().dump(2, ' ', false, Json::error_handler_t::replace));
}

// All or nothing: a single member of the wrong kind gives nullopt, even when the others are
// readable. Members that are absent, as in text written before a field existed, don't count as
// errors.
std::optional<CaptureStats> CaptureStats::decode(const std::optional<QString> &text)
{
    if (!text || text->isEmpty())
        return std::nullopt;
    try {
        const Json json = detail::parseJson(*text);
        if (!json.is_object())
            return std::nullopt;
        CaptureStats s;
        // The fallback is the value the fresh object already holds, so absent texts keep the
        // defaults of the struct.
        s.asrModel = textOr(json, "asrModel", s.asrModel);
        s.formatModel = textOr(json, "formatModel", s.formatModel);
        s.asrBackend = textOr(json, "asrBackend", s.asrBackend);
        s.formatBackend = textOr(json, "formatBackend", s.formatBackend);
        s.segmentTargetSeconds = integerOr(json, "segmentTargetSeconds");
        s.audioSeconds = realOr(json, "audioSeconds");
        s.segmentCount = integerOr(json, "segmentCount");
        s.transcriptionMs = integerOr(json, "transcriptionMs");
        if (const Json *chunks = member(json, "chunkMs")) {
            if (!chunks->is_array())
                throw PayloadTypeException(QStringLiteral("\"chunkMs\" is not an array"));
            // A null inside the array throws and rejects the whole text, unlike a null chunkMs,
            // which just leaves the list empty.
            for (const Json &ms : *chunks)
                s.chunkMs.append(jsonInteger(ms, "chunkMs"));
        }
        s.tailDrainMs = integerOr(json, "tailDrainMs");
        s.structureMs = integerOr(json, "structureMs");
        s.summarizeMs = integerOr(json, "summarizeMs");
        s.transcriptChars = integerOr(json, "transcriptChars");
        s.outputChars = integerOr(json, "outputChars");
        s.uploadBytes = integerOr(json, "uploadBytes");
        s.uploadMs = integerOr(json, "uploadMs");
        s.prepMs = integerOr(json, "prepMs");
        s.totalMs = integerOr(json, "totalMs");
        // Read through member and not integerOr, so that an absent value stays empty instead of
        // becoming 0.
        if (const Json *v = member(json, "batteryConsumedPct"))
            s.batteryConsumedPct = jsonInteger(*v, "batteryConsumedPct");
        if (const Json *v = member(json, "maxBatteryTempC"))
            s.maxBatteryTempC = jsonReal(*v, "maxBatteryTempC");
        if (const Json *v = member(json, "deviceModel"))
            s.deviceModel = jsonString(*v, "deviceModel");
        if (const Json *v = member(json, "androidVersion"))
            s.androidVersion = jsonString(*v, "androidVersion");
        if (const Json *v = member(json, "peakMemoryBytes"))
            s.peakMemoryBytes = jsonInteger(*v, "peakMemoryBytes");
        return s;
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

// The map supplies the processing figures, and the caller the times and upload size passed as
// arguments. Fields set from neither, such as segmentCount and chunkMs, keep their defaults.
std::optional<CaptureStats> CaptureStats::fromCloud(const Json &map, qint64 prepMs, qint64 totalMs,
                                                    qint64 uploadBytes, qint64 uploadMs)
{
    // No statistics at all is a normal answer; any other value that isn't an object throws.
    if (map.is_null())
        return std::nullopt;
    if (!map.is_object())
        throw PayloadTypeException(QStringLiteral("the statistics are not a map"));
    CaptureStats s;
    // When the map names no backend, the fallback "Cloud" is the exact spelling isCloud tests for;
    // the lower-case "cloud" is only a model name and isn't looked at there.
    s.asrModel = textOr(map, "asrModel", QStringLiteral("cloud"));
    s.formatModel = textOr(map, "formatModel", QStringLiteral("cloud"));
    s.asrBackend = textOr(map, "asrBackend", QStringLiteral("Cloud"));
    s.formatBackend = textOr(map, "formatBackend", QStringLiteral("Cloud"));
    s.audioSeconds = realOr(map, "audioSeconds");
    s.transcriptionMs = integerOr(map, "transcriptionMs");
    s.structureMs = integerOr(map, "structureMs");
    s.summarizeMs = integerOr(map, "summarizeMs");
    s.transcriptChars = integerOr(map, "transcriptChars");
    s.outputChars = integerOr(map, "outputChars");
    // Taken from the arguments even if the map has members of the same names.
    s.prepMs = prepMs;
    s.totalMs = totalMs;
    s.uploadBytes = uploadBytes;
    s.uploadMs = uploadMs;
    return s;
}

// An empty change means keep, so a copy with only outputChars set to 500 differs in that field
// alone.
CaptureStats CaptureStats::copyWith(const CaptureStatsChanges &changes) const
{
    CaptureStats copy = *this;
    copy.formatModel = changes.formatModel.value_or(formatModel);
    copy.formatBackend = changes.formatBackend.value_or(formatBackend);
    copy.structureMs = changes.structureMs.value_or(structureMs);
    copy.summarizeMs = changes.summarizeMs.value_or(summarizeMs);
    copy.outputChars = changes.outputChars.value_or(outputChars);
    // The field is optional itself, so a change can set or replace it but not clear it.
    if (changes.peakMemoryBytes)
        copy.peakMemoryBytes = changes.peakMemoryBytes;
    return copy;
}

bool CaptureStats::isCloud() const
{
    // One cloud stage is enough: local recognition with cloud formatting counts as cloud. The
    // comparison is case-sensitive.
    return asrBackend == u"Cloud" || formatBackend == u"Cloud";
}

QString CaptureStats::asrModelLabel() const
{
    // Only these two bare names get the prefix, so "base" shows as "Whisper base"; other names,
    // "cloud" included, are returned as stored.
    if (asrModel == u"base" || asrModel == u"small")
        return QStringLiteral("Whisper ") + asrModel;
    return asrModel;
}

} // namespace orvane
