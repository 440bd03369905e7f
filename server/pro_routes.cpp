/*
 * Serves the cloud-processing requests: transcription and structuring answer as event streams,
 * while the estimate and the usage figures answer at once as JSON. The streaming handlers
 * authenticate, validate and take a place at the gate before the stream starts, so a refusal can
 * still be thrown as an HTTP error; after that a failure can only travel as an `error` event. The
 * work itself runs in the stream callback, after the handler has returned, so what it needs is
 * copied or shared into it. Usage is stored only once the engine has given an outcome, and stored
 * transcription timings feed the estimate.
 */
#include "routes.h"

#include "crypto.h"
#include "route_limits.h"
#include "service_error.h"
#include "service_log.h"
#include "session_support.h"
#include "upload_reader.h"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cerrno>
#include <cstring>

namespace orvane::server {

namespace {

using SteadyClock = std::chrono::steady_clock;

// Most runs one estimate asks the store for, both modes together.
constexpr int kEstimateSamples = 200;

/// A recording received for processing; deleted with this object.
class TempUpload
{
public:
    // O_EXCL refuses a name that already exists, and 0600 keeps the recording readable by the
    // service's own user only.
    explicit TempUpload(const std::filesystem::path &folder)
        : m_path(folder / (randomHex(16) + ".upload"))
        , m_fd(::open(m_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600))
    {
        if (m_fd < 0)
            throw StoreError(std::string("cannot create an upload file: ") + std::strerror(errno));
    }
    ~TempUpload()
    {
        // finish() leaves -1 here, so a descriptor it closed is not closed again.
        if (m_fd >= 0)
            ::close(m_fd);
        // The error_code overload reports a failed removal without throwing, which a destructor
        // must not do.
        std::error_code ignored;
        std::filesystem::remove(m_path, ignored);
    }
    // A copy would close the same descriptor and delete the same file a second time.
    TempUpload(const TempUpload &) = delete;
    TempUpload &operator=(const TempUpload &) = delete;

    void write(const char *data, std::size_t size)
    {
        std::size_t done = 0;
        // write() may take only part of the data or be interrupted by a signal, so the loop goes
        // on from `done` until everything is stored.
        while (done < size) {
            const ssize_t n = ::write(m_fd, data + done, size - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                throw StoreError(std::string("cannot write an upload file: ") + std::strerror(errno));
            done += static_cast<std::size_t>(n);
        }
    }
    void finish()
    {
        // Some write errors surface only at close, so its result is checked. Either way m_fd
        // becomes -1, because the number may soon belong to another open file.
        if (::close(m_fd) != 0) {
            m_fd = -1;
            throw StoreError(std::string("cannot write an upload file: ") + std::strerror(errno));
        }
        m_fd = -1;
    }
    const std::filesystem::path &path() const { return m_path; }

private:
    // Must stay declared before m_fd, whose initialiser opens this path.
    std::filesystem::path m_path;
    int m_fd;
};

// Sends one server-sent event. dump() escapes line breaks inside strings, so the JSON stays on the
// single data line the framing needs. False means the client can no longer be written to, and
// callers stop on it.
bool writeEvent(httplib::DataSink &sink, const std::string &name, const Json &data)
{
    const std::string text = "event: " + name + "\ndata: " + data.dump() + "\n\n";
    return sink.is_writable() && sink.write(text.data(), text.size());
}

int64_t millisSince(SteadyClock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(SteadyClock::now() - start).count();
}

/// Streams what `run` writes. The `ticket` (the request's place at the gate) is given up before the
/// stream's closing chunk goes out: a client that has read the whole answer and asks again at once
/// must find the place free, not still held by a response object the server has yet to destroy.
void startEventStream(httplib::Response &res, std::function<void(httplib::DataSink &)> run,
                      std::shared_ptr<void> ticket)
{
    res.status = 200;
    res.set_header("Cache-Control", "no-cache");
    res.set_chunked_content_provider(
        "text/event-stream",
        [run = std::move(run), ticket](std::size_t, httplib::DataSink &sink) mutable {
            // The 200 status is already out when this runs, so exceptions become events. A
            // ProcessingError's text reaches the client; the text of others goes only to the log.
            try {
                run(sink);
            } catch (const ProcessingError &error) {
                logLine(std::string("pro.failed ") + error.what());
                writeEvent(sink, "error", Json{{"error", error.what()}});
            } catch (const std::exception &error) {
                logLine(std::string("pro.failed ") + error.what());
                writeEvent(sink, "error", Json{{"error", "processing_failed"}});
            }
            ticket.reset();
            sink.done();
            return true;
        });
}

// One transcription, filled in by transcribe() and then run inside the stream. It owns the upload,
// so the file stays on disk until the run is released. The unique_ptr makes it move-only, while
// std::function needs a copyable callable, hence the shared_ptr that transcribe() puts around it.
struct TranscribeRun {
    ServiceContext &context;
    std::string accountId;
    // Set when the request arrives, so a run that crosses into the next month is checked and
    // charged against the same one.
    std::string month;
    TranscriptionJob job;
    int64_t chargedSeconds = 0;
    double audioSeconds = 0;
    std::unique_ptr<TempUpload> upload;
    SteadyClock::time_point uploadedAt;

    void operator()(httplib::DataSink &sink)
    {
        if (!writeEvent(sink, "status", Json{{"stage", "preparing"}}))
            return;
        // Covers everything since the upload was complete, including the measuring of the
        // recording.
        const int64_t prepMs = millisSince(uploadedAt);
        if (!writeEvent(sink, "status", Json{{"stage", "transcribing"}}))
            return;
        const auto workStart = SteadyClock::now();
        // A failed write answers false through the callback, which tells the engine to stop.
        const auto outcome = context.engine.transcribe(job, [&sink](const TranscriptChunk &chunk) {
            return writeEvent(sink, "transcript.chunk",
                              Json{{"index", chunk.index}, {"total", chunk.total}, {"text", chunk.text}});
        });
        // The client has gone: leaving before addUsage() means nothing is charged.
        if (!outcome)
            return;
        const int64_t workMs = millisSince(workStart);
        // Charged before the transcript is sent, so a client that drops out from here on has still
        // used its allowance. The total is read afterwards and therefore includes this run.
        context.store.addUsage(accountId,
                               UsageRecord{month, "transcribe", job.mode, chargedSeconds, job.bytes, prepMs, workMs},
                               unixNow());
        const int64_t used = context.store.usedSeconds(accountId, month);
        if (!writeEvent(sink, "transcript", Json{{"text", outcome->transcript}}))
            return;
        writeEvent(sink, "done",
                   Json{{"limitSeconds", context.options.proMonthlySeconds},
                        {"stats",
                         Json{{"asrModel", outcome->model},
                              {"asrBackend", "Cloud"},
                              {"audioSeconds", audioSeconds},
                              {"transcriptionMs", workMs},
                              {"transcriptChars", static_cast<int64_t>(outcome->transcript.size())}}},
                        {"usedSeconds", used}});
    }
};

void transcribe(ServiceContext &context, const httplib::Request &req, httplib::Response &res,
                const httplib::ContentReader &reader)
{
    const Caller caller = authenticate(context, req);
    auto run = std::make_shared<TranscribeRun>(
        TranscribeRun{context, caller.account.id, currentMonth(), {}, 0, 0, nullptr, {}});
    const int64_t limit = context.options.proMonthlySeconds;
    // The mode is known only after the upload has been read, so readiness is checked here without
    // it and again below with it.
    context.engine.checkReady(ProJobKind::transcribe, {});
    // Refuses an account with nothing left before its recording is received.
    if (context.store.usedSeconds(run->accountId, run->month) >= limit)
        throw HttpError(429, "pro_cap_reached");
    // From here on, a throw drops the ticket and frees the account's place.
    std::shared_ptr<void> ticket = context.proGate.enter(run->accountId);

    run->upload = std::make_unique<TempUpload>(context.options.dataDir / "tmp");
    TempUpload &upload = *run->upload;
    // The file part goes to disk piece by piece as it arrives, so the recording is not gathered in
    // memory here.
    const UploadFields fields = readUpload(req, reader, "audio", kProAudioBytes,
                                           [&upload](const char *data, std::size_t size) { upload.write(data, size); });
    upload.finish();
    run->uploadedAt = SteadyClock::now();

    TranscriptionJob &job = run->job;
    job.audio = upload.path();
    job.mode = fields.require("mode");
    if (job.mode != "speed" && job.mode != "accuracy")
        throw invalidField("mode");
    // May be absent, which counts as false, but a value other than "true" or "false" is refused.
    const auto diarize = fields.text.find("diarize");
    if (diarize != fields.text.end() && diarize->second != "true" && diarize->second != "false")
        throw invalidField("diarize");
    job.diarize = diarize != fields.text.end() && diarize->second == "true";
    const auto duration = fields.text.find("durationMs");
    job.declaredDurationMs = duration == fields.text.end() ? 0 : parseDecimal(duration->second, "durationMs");
    job.bytes = fields.fileBytes;
    context.engine.checkReady(ProJobKind::transcribe, job.mode);

    try {
        run->audioSeconds = context.engine.measureSeconds(job);
    } catch (const ProcessingError &error) {
        // Nothing was processed, so nothing is charged; the stream says why.
        logLine(std::string("pro.failed ") + error.what());
        // The message is copied because the exception ends with this catch block, before the
        // stream runs.
        startEventStream(
            res,
            [message = std::string(error.what())](httplib::DataSink &sink) {
                writeEvent(sink, "error", Json{{"error", message}});
            },
            std::move(ticket));
        return;
    }
    // Part seconds are rounded up and a negative length counts as 0: 61.2 seconds are charged as
    // 62.
    run->chargedSeconds = static_cast<int64_t>(std::ceil(std::max(0.0, run->audioSeconds)));
    const int64_t used = context.store.usedSeconds(run->accountId, run->month);
    // The whole recording must fit. With a limit of 3600 and 3590 used, 10 seconds pass, but 10.1
    // are charged as 11 and refused.
    if (used + run->chargedSeconds > limit)
        throw HttpError(429, "pro_cap_reached");
    startEventStream(
        res, [run](httplib::DataSink &sink) { (*run)(sink); }, std::move(ticket));
}

void structure(ServiceContext &context, const httplib::Request &req, httplib::Response &res,
               const httplib::ContentReader &reader)
{
    const Caller caller = authenticate(context, req);
    // Only readiness is checked: structuring is recorded with 0 seconds, so it neither needs nor
    // uses up the monthly allowance.
    context.engine.checkReady(ProJobKind::structure, {});
    const auto body = parseJsonObject(readBody(req, reader, kSettingsBodyBytes));
    StructureJob job;
    job.text = requireString(body, "text", kSettingsBodyBytes);
    job.style = requireString(body, "style", 16);
    job.proseStrength = requireString(body, "proseStrength", 16);
    const auto summaryOnly = body.find("summaryOnly");
    if (summaryOnly == body.end() || !summaryOnly->is_boolean())
        throw invalidField("summaryOnly");
    job.summaryOnly = summaryOnly->get<bool>();
    if (job.style != "outline" && job.style != "prose")
        throw invalidField("style");
    if (job.proseStrength != "low" && job.proseStrength != "moderate" && job.proseStrength != "high")
        throw invalidField("proseStrength");
    // Entered last, so a slow or invalid body does not hold a place.
    std::shared_ptr<void> ticket = context.proGate.enter(caller.account.id);

    const std::string accountId = caller.account.id;
    // The job and the account id are copied into the callback, since this function's locals are
    // gone when it runs.
    startEventStream(
        res,
        [&context, accountId, job](httplib::DataSink &sink) {
            if (!writeEvent(sink, "status", Json{{"stage", "structuring"}}))
                return;
            const auto start = SteadyClock::now();
            const auto outcome = context.engine.structure(job, [&sink](const std::string &piece) {
                return writeEvent(sink, "token", Json{{"text", piece}});
            });
            if (!outcome)
                return;
            const int64_t workMs = millisSince(start);
            // Taken once after the work, so the record and the total sent below refer to the same
            // month.
            const std::string month = currentMonth();
            context.store.addUsage(accountId, UsageRecord{month, "structure", "", 0, 0, 0, workMs}, unixNow());
            // A summary-only run may come back without an alternative style; the requested one is
            // sent then.
            writeEvent(sink, "done",
                       Json{{"altMarkdown", outcome->altMarkdown},
                            {"altStyle", outcome->altStyle.empty() ? job.style : outcome->altStyle},
                            {"limitSeconds", context.options.proMonthlySeconds},
                            {"stats",
                             Json{{"formatModel", outcome->model},
                                  {"formatBackend", "Cloud"},
                                  {job.summaryOnly ? "summarizeMs" : "structureMs", workMs},
                                  {"outputChars", static_cast<int64_t>(outcome->markdown.size())}}},
                            {"summary", outcome->summary},
                            {"usedSeconds", context.store.usedSeconds(accountId, month)}});
        },
        std::move(ticket));
}

/// A least-squares line of milliseconds over bytes.
Json fitLine(const std::vector<std::pair<double, double>> &points, double priorIntercept, double priorSlope)
{
    const auto n = static_cast<int64_t>(points.size());
    // The prior values count only while there are no points; a single measured run replaces them.
    if (n == 0)
        return Json{{"interceptMs", priorIntercept}, {"slopePerByte", priorSlope}, {"sampleCount", 0}};
    double sumX = 0, sumY = 0;
    for (const auto &[x, y] : points) {
        sumX += x;
        sumY += y;
    }
    // For (100, 300) and (300, 500) the means are 200 and 400, covariance and variance are both
    // 20000, and the line is 200 ms plus 1 ms per byte.
    const double meanX = sumX / double(n);
    const double meanY = sumY / double(n);
    double covariance = 0, variance = 0;
    for (const auto &[x, y] : points) {
        covariance += (x - meanX) * (y - meanY);
        variance += (x - meanX) * (x - meanX);
    }
    // One run, or runs of equal size, have no variance; the slope is then 0 and the intercept
    // becomes the mean time.
    double slope = variance > 0 ? covariance / variance : 0.0;
    // Noise can tilt the line downwards; the clamp keeps a larger recording from being predicted
    // as faster.
    if (slope < 0)
        slope = 0;
    const double intercept = std::max(0.0, meanY - slope * meanX);
    return Json{{"interceptMs", intercept}, {"slopePerByte", slope}, {"sampleCount", n}};
}

void estimate(ServiceContext &context, const httplib::Request &req, httplib::Response &res)
{
    authenticate(context, req);
    // Preparation is fitted over both modes together, work time per mode; a mode other than
    // "accuracy" counts as speed.
    std::vector<std::pair<double, double>> prep, speed, accuracy;
    for (const auto &run : context.store.recentTranscriptions(kEstimateSamples)) {
        prep.emplace_back(double(run.bytes), double(run.prepMs));
        (run.mode == "accuracy" ? accuracy : speed).emplace_back(double(run.bytes), double(run.workMs));
    }
    // Until runs have been measured, a plain guess keeps the client's progress display sensible.
    sendJson(res, 200,
             Json{{"prep", fitLine(prep, 1500.0, 0.00001)},
                  {"speed", fitLine(speed, 2000.0, 0.0005)},
                  {"accuracy", fitLine(accuracy, 4000.0, 0.001)}});
}

void usage(ServiceContext &context, const httplib::Request &req, httplib::Response &res)
{
    const Caller caller = authenticate(context, req);
    sendJson(res, 200,
             Json{{"usedSeconds", context.store.usedSeconds(caller.account.id, currentMonth())},
                  {"limitSeconds", context.options.proMonthlySeconds}});
}

} // namespace

// The handlers keep a reference to `context`, which must outlive the server's use of them. The
// POST handlers take a content reader, so they can refuse a request before reading its body.
void registerProRoutes(httplib::Server &server, ServiceContext &context)
{
    using Req = const httplib::Request &;
    using Res = httplib::Response &;
    using Reader = const httplib::ContentReader &;
    server.Post("/orvane/pro/transcribe",
                [&context](Req req, Res res, Reader reader) { transcribe(context, req, res, reader); });
    server.Post("/orvane/pro/structure",
                [&context](Req req, Res res, Reader reader) { structure(context, req, res, reader); });
    server.Get("/orvane/pro/estimate", [&context](Req req, Res res) { estimate(context, req, res); });
    server.Get("/orvane/pro/usage", [&context](Req req, Res res) { usage(context, req, res); });
}

} // namespace orvane::server
