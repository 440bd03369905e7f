/*
 * Encodes a file of raw interleaved 16-bit PCM to AAC through FFmpeg, in a container chosen from
 * the output file's extension. The exported function calls `encode`, which reads the input about
 * one second at a time and hands each chunk to an `Encoder`. There the samples pass through the
 * resampler into a FIFO, leave it in encoder-sized frames, and reach the muxer as packets. The
 * constructor writes the container header, so `finish` must be the last call: it empties each
 * stage in turn and writes the trailer. Errors travel as exceptions up to the exported function,
 * which turns them into a message.
 */
#include "aac_plugin/aac_plugin_api.h"

#include <QByteArray>
#include <QFile>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>

namespace orvane {

namespace {

// Input of any accepted rate is resampled to this one. It is also the encoder's time base, so
// timestamps are plain sample counts.
constexpr int kOutputRate = 48000;
constexpr int kOutputBitRate = 96000;
// The most channels FFmpeg's AAC encoder has a layout for.
constexpr int kMaxChannels = 8;
// Far above any recording rate; keeps the one-second buffer of a bad argument small.
constexpr int kMaxSampleRate = 768000;

class EncodeError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

QString ffmpegError(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return QString::fromUtf8(text);
}

// FFmpeg calls report failure as a negative code, so zero and positive results, such as a sample
// count, pass. `what` names the step at the front of the message.
void check(int code, const char *what)
{
    if (code < 0)
        throw EncodeError(QStringLiteral("%1: %2").arg(QLatin1String(what), ffmpegError(code)).toStdString());
}

// The I/O handle hangs off the context, so it is closed before the context is freed. No trailer is
// written here: after an error the partly written file stays on disk.
struct OutputDeleter {
    void operator()(AVFormatContext *context) const
    {
        if (context->pb && !(context->oformat->flags & AVFMT_NOFILE))
            avio_closep(&context->pb);
        avformat_free_context(context);
    }
};
// The FFmpeg free functions take the address of a pointer and null it. Here that is only the
// deleter's own copy, which is harmless because unique_ptr has already let go.
struct CodecDeleter {
    void operator()(AVCodecContext *context) const { avcodec_free_context(&context); }
};
struct ResamplerDeleter {
    void operator()(SwrContext *context) const { swr_free(&context); }
};
struct FifoDeleter {
    void operator()(AVAudioFifo *fifo) const { av_audio_fifo_free(fifo); }
};
struct FrameDeleter {
    void operator()(AVFrame *frame) const { av_frame_free(&frame); }
};
struct PacketDeleter {
    void operator()(AVPacket *packet) const { av_packet_free(&packet); }
};

// Planar sample buffers that grow to the largest conversion asked of them.
class SampleBuffer
{
public:
    SampleBuffer(int channels, AVSampleFormat format)
        : m_channels(channels)
        , m_format(format)
    {
    }
    ~SampleBuffer() { release(); }
    SampleBuffer(const SampleBuffer &) = delete;
    SampleBuffer &operator=(const SampleBuffer &) = delete;

    // Returns one pointer per channel with room for at least `samples`. Growing discards the old
    // contents and invalidates earlier pointers: after 100, a request for 50 reuses the buffer,
    // while 200 replaces it.
    uint8_t **reserve(int samples)
    {
        if (samples > m_capacity) {
            release();
            check(av_samples_alloc_array_and_samples(&m_data, nullptr, m_channels, samples, m_format, 0),
                  "allocating converted samples");
            m_capacity = samples;
        }
        return m_data;
    }

private:
    void release()
    {
        // All planes share one allocation that starts at the first pointer, so freeing that one
        // frees the samples. The pointer array goes second, since it is needed to reach them.
        if (m_data)
            av_freep(&m_data[0]);
        av_freep(&m_data);
        m_capacity = 0;
    }

    int m_channels;
    AVSampleFormat m_format;
    uint8_t **m_data = nullptr;
    int m_capacity = 0;
};

class Encoder
{
public:
    // The steps depend on each other: the encoder must be open before its parameters are copied to
    // the stream, and the stream must be described before the header is written. If a step throws,
    // the members already set release what they own.
    Encoder(const QString &outPath, int sampleRate, int channels)
    {
        const QByteArray path = outPath.toUtf8();
        AVFormatContext *output = nullptr;
        check(avformat_alloc_output_context2(&output, nullptr, nullptr, path.constData()),
              "choosing a container for the output extension");
        m_output.reset(output);

        const AVCodec *codec = avcodec_find_encoder_by_name("aac");
        if (!codec)
            throw EncodeError("FFmpeg has no aac encoder");
        m_codec.reset(avcodec_alloc_context3(codec));
        if (!m_codec)
            throw EncodeError("out of memory");
        m_codec->sample_fmt = AV_SAMPLE_FMT_FLTP;
        m_codec->sample_rate = kOutputRate;
        m_codec->bit_rate = kOutputBitRate;
        m_codec->profile = FF_PROFILE_AAC_LOW;
        m_codec->time_base = AVRational{1, kOutputRate};
        av_channel_layout_default(&m_codec->ch_layout, channels);
        // Some containers keep the codec setup in their header rather than in the packets. The
        // encoder has to know this before it is opened.
        if (m_output->oformat->flags & AVFMT_GLOBALHEADER)
            m_codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        check(avcodec_open2(m_codec.get(), codec, nullptr), "opening the aac encoder");

        m_stream = avformat_new_stream(m_output.get(), nullptr);
        if (!m_stream)
            throw EncodeError("out of memory");
        check(avcodec_parameters_from_context(m_stream->codecpar, m_codec.get()), "describing the stream");
        // Only a request: writing the header may replace it, which is why `sendFrame` rescales
        // each packet's timestamps.
        m_stream->time_base = m_codec->time_base;

        AVChannelLayout inputLayout;
        av_channel_layout_default(&inputLayout, channels);
        SwrContext *resampler = nullptr;
        const int made = swr_alloc_set_opts2(&resampler, &m_codec->ch_layout, m_codec->sample_fmt, kOutputRate,
                                             &inputLayout, AV_SAMPLE_FMT_S16, sampleRate, 0, nullptr);
        // The layout is released and the resampler has its owner before the result is checked, so
        // a throw leaks neither.
        av_channel_layout_uninit(&inputLayout);
        m_resampler.reset(resampler);
        check(made, "setting up the resampler");
        check(swr_init(m_resampler.get()), "starting the resampler");

        // Starts with room for one second of output; writing to the FIFO enlarges it when needed.
        m_fifo.reset(av_audio_fifo_alloc(m_codec->sample_fmt, channels, kOutputRate));
        m_frame.reset(av_frame_alloc());
        m_packet.reset(av_packet_alloc());
        if (!m_fifo || !m_frame || !m_packet)
            throw EncodeError("out of memory");
        m_converted = std::make_unique<SampleBuffer>(channels, m_codec->sample_fmt);

        // The file protocol only: an output path is a file name, never a URL.
        if (!(m_output->oformat->flags & AVFMT_NOFILE))
            check(avio_open2(&m_output->pb, ("file:" + path).constData(), AVIO_FLAG_WRITE, nullptr, nullptr),
                  "creating the output file");
        check(avformat_write_header(m_output.get(), nullptr), "writing the container header");
    }

    // Takes `samples` interleaved frames of 16-bit input; a null `data` drains the resampler.
    void write(const uint8_t *data, int samples)
    {
        // An upper bound that includes samples still held in the resampler, so the real count is
        // often lower. At 44100 Hz, one second of input gives about 48000 samples.
        const int room = swr_get_out_samples(m_resampler.get(), samples);
        check(room, "sizing the conversion");
        // At least 1, because asking a fresh buffer for 0 samples would return a null array.
        uint8_t **out = m_converted->reserve(std::max(room, 1));
        const uint8_t *in[] = {data};
        const int converted = swr_convert(m_resampler.get(), out, room, data ? in : nullptr, samples);
        check(converted, "converting the sample rate");
        if (converted > 0 && av_audio_fifo_write(m_fifo.get(), reinterpret_cast<void **>(out), converted) < converted)
            throw EncodeError("out of memory");
        m_inputSamples += samples;
        encodeQueued(false);
    }

    // Flushes everything and writes the container's trailer.
    void finish()
    {
        // Counts input frames, not converted ones. A 3-byte stereo file has 3 / 4 = 0 whole frames
        // and ends here, as does an empty one.
        if (m_inputSamples == 0)
            throw EncodeError("the input holds no whole sample frame");
        // The order follows the data: the resampler's tail goes into the FIFO, the FIFO's last
        // short frame into the encoder, and the null frame makes the encoder release its delayed
        // packets. Only then can the trailer be written.
        write(nullptr, 0);
        encodeQueued(true);
        sendFrame(nullptr);
        check(av_write_trailer(m_output.get()), "finalising the output file");
    }

private:
    // Sends full frames and leaves the remainder queued unless `last` is set. With frames of 1024
    // and 2500 samples queued, two frames go out and 452 samples wait for the next chunk or for
    // the final short frame.
    void encodeQueued(bool last)
    {
        const int frameSize = m_codec->frame_size > 0 ? m_codec->frame_size : 1024;
        while (av_audio_fifo_size(m_fifo.get()) >= frameSize || (last && av_audio_fifo_size(m_fifo.get()) > 0)) {
            const int samples = std::min(av_audio_fifo_size(m_fifo.get()), frameSize);
            // The encoder may still hold the previous frame's buffers, so the frame drops its
            // reference and gets new ones. Sample count, format and layout must be set first, as
            // they determine the buffer size.
            av_frame_unref(m_frame.get());
            m_frame->nb_samples = samples;
            m_frame->format = m_codec->sample_fmt;
            m_frame->sample_rate = kOutputRate;
            check(av_channel_layout_copy(&m_frame->ch_layout, &m_codec->ch_layout), "describing a frame");
            check(av_frame_get_buffer(m_frame.get(), 0), "allocating a frame");
            if (av_audio_fifo_read(m_fifo.get(), reinterpret_cast<void **>(m_frame->data), samples) < samples)
                throw EncodeError("reading queued samples");
            // Counted in samples at the output rate: frames of 1024 start at 0, 1024, 2048.
            m_frame->pts = m_nextPts;
            m_nextPts += samples;
            sendFrame(m_frame.get());
        }
    }

    // A null frame starts the final flush. Packets are read until the encoder wants more input
    // (EAGAIN) or is fully flushed (EOF), so it is ready to accept the next frame.
    void sendFrame(AVFrame *frame)
    {
        check(avcodec_send_frame(m_codec.get(), frame), "encoding");
        for (;;) {
            const int received = avcodec_receive_packet(m_codec.get(), m_packet.get());
            if (received == AVERROR(EAGAIN) || received == AVERROR_EOF)
                return;
            check(received, "encoding");
            av_packet_rescale_ts(m_packet.get(), m_codec->time_base, m_stream->time_base);
            m_packet->stream_index = m_stream->index;
            // Takes over the packet's data and leaves the packet blank, ready for the next
            // receive.
            check(av_interleaved_write_frame(m_output.get(), m_packet.get()), "writing to the output file");
        }
    }

    std::unique_ptr<AVFormatContext, OutputDeleter> m_output;
    std::unique_ptr<AVCodecContext, CodecDeleter> m_codec;
    std::unique_ptr<SwrContext, ResamplerDeleter> m_resampler;
    std::unique_ptr<AVAudioFifo, FifoDeleter> m_fifo;
    std::unique_ptr<AVFrame, FrameDeleter> m_frame;
    std::unique_ptr<AVPacket, PacketDeleter> m_packet;
    std::unique_ptr<SampleBuffer> m_converted;
    // Owned by the format context and freed with it.
    AVStream *m_stream = nullptr;
    int64_t m_nextPts = 0;
    int64_t m_inputSamples = 0;
};

void encode(const QString &pcmPath, const QString &outPath, int sampleRate, int channels,
            const EncodeProgress &progress)
{
    // The limits are checked before any file is touched. They also cap the read buffer at 768000 *
    // 2 * 8 = 12,288,000 bytes.
    if (sampleRate <= 0 || sampleRate > kMaxSampleRate)
        throw EncodeError("unsupported sample rate " + std::to_string(sampleRate));
    if (channels <= 0 || channels > kMaxChannels)
        throw EncodeError("unsupported channel count " + std::to_string(channels));

    // Opened before the encoder is built, so a missing input doesn't create an output file.
    QFile input(pcmPath);
    if (!input.open(QIODevice::ReadOnly))
        throw EncodeError("file not found: " + input.errorString().toStdString());
    const qint64 fileSize = input.size();

    Encoder encoder(outPath, sampleRate, channels);

    // One sample frame is 2 bytes per channel: stereo at 44100 Hz takes 4 bytes a frame and
    // 176,400 bytes a chunk.
    const int frameBytes = 2 * channels;
    QByteArray chunk(qsizetype(sampleRate) * frameBytes, Qt::Uninitialized);
    qint64 bytesDone = 0;
    qint64 bestPercent = 0;
    for (;;) {
        const qint64 n = input.read(chunk.data(), chunk.size());
        if (n < 0)
            throw EncodeError("reading the input: " + input.errorString().toStdString());
        if (n == 0)
            break;
        // A trailing part of a sample frame cannot be played; it counts as read but is not encoded.
        encoder.write(reinterpret_cast<const uint8_t *>(chunk.constData()), static_cast<int>(n / frameBytes));
        bytesDone += n;
        if (progress && fileSize > 0) {
            // Reports only when the whole percentage rises, so a ten-second file gives about ten
            // calls. The cap covers an input that grows while being read. 1.0 can arrive before
            // `finish` has run, so it doesn't mean the output is complete.
            const qint64 percent = std::min<qint64>(bytesDone * 100 / fileSize, 100);
            if (percent > bestPercent) {
                bestPercent = percent;
                progress(double(percent) / 100.0);
            }
        }
    }
    encoder.finish();
}

} // namespace

} // namespace orvane

// Returns true once the trailer is written. On failure it returns false and fills `error`, which
// may be null; on success `error` is left untouched.
extern "C" Q_DECL_EXPORT bool orvane_encode_pcm_to_aac(const QString &pcmPath, const QString &outPath, int sampleRate,
                                                      int channels, const orvane::EncodeProgress &progress,
                                                      QString *error)
{
    // No exception leaves the library.
    try {
        orvane::encode(pcmPath, outPath, sampleRate, channels, progress);
        return true;
    } catch (const std::exception &e) {
        if (error)
            *error = QString::fromUtf8(e.what());
        return false;
    }
}
