#pragma once

// The FFmpeg handles the prober and the converter share: RAII owners, the opening of a local
// file, and readable error texts. Only the media library's code (this folder) includes this.

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswresample/swresample.h>
}

#include <QString>

#include <memory>

namespace orvane::ffmpeg {

struct FormatContextCloser {
    void operator()(AVFormatContext *ctx) const { avformat_close_input(&ctx); }
};
struct CodecContextFreer {
    void operator()(AVCodecContext *ctx) const { avcodec_free_context(&ctx); }
};
struct SwrFreer {
    void operator()(SwrContext *ctx) const { swr_free(&ctx); }
};
struct PacketFreer {
    void operator()(AVPacket *p) const { av_packet_free(&p); }
};
struct FrameFreer {
    void operator()(AVFrame *f) const { av_frame_free(&f); }
};

using FormatContextPtr = std::unique_ptr<AVFormatContext, FormatContextCloser>;
using CodecContextPtr = std::unique_ptr<AVCodecContext, CodecContextFreer>;
using SwrPtr = std::unique_ptr<SwrContext, SwrFreer>;
using PacketPtr = std::unique_ptr<AVPacket, PacketFreer>;
using FramePtr = std::unique_ptr<AVFrame, FrameFreer>;

/// FFmpeg's text for an error code.
QString errorText(int code);

/// Opens a local file and reads its stream information. The name is passed as a "file:" URL with
/// only the file protocol allowed, so that no file name (or playlist inside a file) can make
/// FFmpeg reach the network or another protocol. Throws MediaException.
FormatContextPtr openLocalFile(const QString &path);

/// Index of the best audio stream, or -1 when the file has none.
int bestAudioStream(AVFormatContext *ctx);

} // namespace orvane::ffmpeg
