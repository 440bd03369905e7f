/*
 * Decodes the best audio track of a local file and writes it as a WAV through a temporary file.
 * Packets go from the demuxer to the decoder, its frames go to Resampler, and the samples that
 * come out go straight to the output file, so the converted audio is never collected in memory.
 * The header is written twice, first as a placeholder and then with the real size. Failures travel
 * as exceptions up to convertWithFfmpeg, which removes the temporary file before passing them on.
 */
#include "platform/media/ffmpeg/ffmpeg_media.h"

#include "platform/media/capture_format.h"
#include "platform/media/ffmpeg/ffmpeg_input.h"
#include "platform/media/media_exception.h"
#include "platform/media/pcm_wav_header.h"

#include <QFile>
#include <QFileInfo>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

namespace orvane::ffmpeg {

namespace {

constexpr AVSampleFormat kOutFormat = AV_SAMPLE_FMT_S16;
// Two bytes per s16 sample. With one output channel this is also the size of a whole sample frame,
// and it has to change together with kOutFormat.
constexpr int kOutBytesPerSample = 2;

// Decoded frames in, 16 kHz mono s16 bytes out to the WAV file. The resampler is made for the
// first frame's format and made again if a stream changes format midway.
class Resampler
{
public:
    explicit Resampler(QFile &out)
        : m_out(out)
    {
    }
    ~Resampler() { av_channel_layout_uninit(&m_inLayout); }
    Resampler(const Resampler &) = delete;
    Resampler &operator=(const Resampler &) = delete;

    void push(const AVFrame *frame)
    {
        // On a format change the old resampler's tail is written before open() replaces it,
        // otherwise those last samples would be lost. For the first frame drain() does nothing.
        if (!m_swr || !sameInput(frame)) {
            drain();
            open(frame);
        }
        convert(frame->extended_data, frame->nb_samples);
    }

    // Writes what the resampler still holds.
    void drain()
    {
        if (m_swr)
            convert(nullptr, 0);
    }

    qint64 bytesWritten() const { return m_written; }

private:
    bool sameInput(const AVFrame *frame) const
    {
        return frame->format == m_inFormat && frame->sample_rate == m_inRate
            && av_channel_layout_compare(&frame->ch_layout, &m_inLayout) == 0;
    }

    void open(const AVFrame *frame)
    {
        m_swr.reset();
        av_channel_layout_uninit(&m_inLayout);
        // The resampler needs a concrete layout, so an unspecified one is replaced by the default
        // for its channel count: two unspecified channels become stereo, and a count of 0 is
        // treated as 1.
        if (frame->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC || frame->ch_layout.nb_channels == 0)
            av_channel_layout_default(&m_inLayout, std::max(1, frame->ch_layout.nb_channels));
        else
            av_channel_layout_copy(&m_inLayout, &frame->ch_layout);
        m_inFormat = frame->format;
        m_inRate = frame->sample_rate;

        AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
        SwrContext *raw = nullptr;
        int rc = swr_alloc_set_opts2(&raw, &mono, kOutFormat, kCaptureSampleRate, &m_inLayout,
                                     AVSampleFormat(m_inFormat), m_inRate, 0, nullptr);
        // Owned before rc is checked, so the context is freed if swr_init fails.
        SwrPtr swr(raw);
        if (rc >= 0)
            rc = swr_init(swr.get());
        if (rc < 0)
            throw MediaException(QStringLiteral("The audio could not be resampled (%1).").arg(errorText(rc)));
        m_swr = std::move(swr);
        // The layout compared against later frames is the frame's own, also when it was unspecified.
        av_channel_layout_uninit(&m_inLayout);
        av_channel_layout_copy(&m_inLayout, &frame->ch_layout);
    }

    void convert(const uint8_t *const *input, int samples)
    {
        for (;;) {
            // An upper bound that includes samples still buffered inside the resampler. A
            // 1024-sample frame at 48000 Hz gives about 341 samples at 16000 Hz, so roughly 682
            // bytes reach the file.
            const int capacity = swr_get_out_samples(m_swr.get(), samples);
            if (capacity <= 0)
                return;
            m_block.resize(qsizetype(capacity) * kOutBytesPerSample);
            auto *outPtr = reinterpret_cast<uint8_t *>(m_block.data());
            // swr_convert's input parameter lacks a const it does not need.
            const int got = swr_convert(m_swr.get(), &outPtr, capacity, const_cast<const uint8_t **>(input), samples);
            if (got < 0)
                throw MediaException(QStringLiteral("The audio could not be resampled (%1).").arg(errorText(got)));
            write(got);
            // Input is consumed in one call; a drain call repeats until nothing is left.
            if (input || got == 0)
                return;
        }
    }

    void write(int samples)
    {
        if (samples <= 0)
            return;
        // The block was sized for the upper bound, so the length comes from the samples actually
        // produced.
        const qint64 bytes = qint64(samples) * kOutBytesPerSample;
        if (m_out.write(m_block.constData(), bytes) != bytes)
            throw MediaException(QStringLiteral("The converted audio could not be written (%1).").arg(m_out.errorString()));
        m_written += bytes;
    }

    QFile &m_out;
    SwrPtr m_swr;
    AVChannelLayout m_inLayout{};
    int m_inFormat = -1;
    int m_inRate = 0;
    QByteArray m_block;
    qint64 m_written = 0;
};

CodecContextPtr openDecoder(const AVStream *stream)
{
    const AVCodec *codec = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!codec)
        throw MediaException(QStringLiteral("The file's audio format (%1) is not supported.")
                                 .arg(QString::fromUtf8(avcodec_get_name(stream->codecpar->codec_id))));
    CodecContextPtr decoder(avcodec_alloc_context3(codec));
    if (!decoder)
        throw MediaException(QStringLiteral("Out of memory while opening the audio decoder."));
    int rc = avcodec_parameters_to_context(decoder.get(), stream->codecpar);
    if (rc >= 0) {
        // Set before the decoder is opened, so that it knows the unit of the packet timestamps.
        decoder->pkt_timebase = stream->time_base;
        rc = avcodec_open2(decoder.get(), codec, nullptr);
    }
    if (rc < 0)
        throw MediaException(QStringLiteral("The audio decoder could not be opened (%1).").arg(errorText(rc)));
    return decoder;
}

// Hands every frame the decoder has ready to the resampler.
void receiveFrames(AVCodecContext *decoder, AVFrame *frame, Resampler &resampler)
{
    for (;;) {
        const int rc = avcodec_receive_frame(decoder, frame);
        if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF)
            return;
        if (rc < 0)
            return; // a damaged frame: skip it, the next packet may decode
        resampler.push(frame);
        av_frame_unref(frame);
    }
}

void convertInto(const QString &inputPath, QFile &out)
{
    const FormatContextPtr input = openLocalFile(inputPath);
    const int audio = bestAudioStream(input.get());
    if (audio < 0)
        throw MediaException(QStringLiteral("The file has no audio track."));
    // Lets the demuxer drop the packets of other streams early; the read loop still checks the
    // stream index.
    for (unsigned i = 0; i < input->nb_streams; ++i)
        input->streams[i]->discard = int(i) == audio ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
    const CodecContextPtr decoder = openDecoder(input->streams[audio]);

    // Reserves the first 44 bytes with a size of 0, because the amount of audio is not known until
    // everything is decoded.
    if (out.write(pcmWavHeader(0, kCaptureSampleRate, 1, 16)) != kPcmWavHeaderBytes)
        throw MediaException(QStringLiteral("The converted audio could not be written (%1).").arg(out.errorString()));

    const PacketPtr packet(av_packet_alloc());
    const FramePtr frame(av_frame_alloc());
    if (!packet || !frame)
        throw MediaException(QStringLiteral("Out of memory while converting the audio."));
    Resampler resampler(out);
    // A read error ends the stream like its end does: a damaged tail still gives the audio
    // before it. Only a file that yields nothing at all fails below.
    while (av_read_frame(input.get(), packet.get()) >= 0) {
        if (packet->stream_index == audio && avcodec_send_packet(decoder.get(), packet.get()) >= 0)
            receiveFrames(decoder.get(), frame.get(), resampler);
        av_packet_unref(packet.get());
    }
    // A null packet tells the decoder to give out the frames it held back. This has to precede the
    // resampler's drain, since those frames still feed it.
    if (avcodec_send_packet(decoder.get(), nullptr) >= 0)
        receiveFrames(decoder.get(), frame.get(), resampler);
    resampler.drain();
    if (resampler.bytesWritten() == 0)
        throw MediaException(QStringLiteral("No audio could be decoded from the file."));

    // Overwrites the placeholder with the real size; one second of audio is 16000 samples, so
    // 32000 bytes. The flush makes a failed buffered write show up here, while it can still be
    // thrown.
    if (!out.seek(0) || out.write(pcmWavHeader(resampler.bytesWritten(), kCaptureSampleRate, 1, 16)) != kPcmWavHeaderBytes
        || !out.flush())
        throw MediaException(QStringLiteral("The converted audio could not be written (%1).").arg(out.errorString()));
}

} // namespace

void convertWithFfmpeg(const QString &inputPath, const QString &wavPath)
{
    // The work is done in this sibling file, so an older file at wavPath stays untouched until
    // convertInto() has returned.
    const QString partPath = wavPath + QStringLiteral(".part");
    QFile out(partPath);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw MediaException(QStringLiteral("The converted audio could not be created (%1).").arg(out.errorString()));
    try {
        convertInto(inputPath, out);
    } catch (...) {
        out.close();
        QFile::remove(partPath);
        throw;
    }
    out.close();
    // QFile::rename does not replace an existing file, so the old one has to go first.
    if (QFileInfo::exists(wavPath))
        QFile::remove(wavPath);
    if (!QFile::rename(partPath, wavPath)) {
        QFile::remove(partPath);
        throw MediaException(QStringLiteral("The converted audio could not be moved into place."));
    }
}

} // namespace orvane::ffmpeg
