#pragma once

// Collects 32 ms frames into speech segments for the transcription queue: a segment ends at the
// first quiet frame once the target length is reached, and at the latest at the target plus
// 8 seconds. A cut at that hard limit lands inside speech, so the next segment starts with the
// last 2 seconds of this one and no word is lost at the seam (the stitcher removes the repeat).

#include <QByteArray>
#include <QByteArrayView>

#include <optional>

namespace orvane {

/// Cuts a capture's frames into segments; one per live pipeline or import.
class Segmenter
{
public:
    /// `targetSeconds` is the segment length setting, fixed for the life of this segmenter.
    explicit Segmenter(int targetSeconds = 20, int sampleRate = 16000);

    /// Sample rate of the PCM (16000).
    int sampleRate() const { return m_sampleRate; }
    /// The segment length from which a quiet frame cuts.
    int targetSeconds() const { return m_targetSeconds; }
    /// The length at which a segment is cut whatever the frame: target + 8 s.
    int maxSeconds() const { return m_targetSeconds + 8; }
    /// Seconds repeated at the start of the segment after a hard cut.
    static constexpr int overlapSeconds = 2;
    /// The shortest remainder that flush hands out: 0.6 s.
    static constexpr double minFlushSeconds = 0.6;

    /// Adds one frame; returns the finished segment when this frame ends one. The frame that
    /// triggers a cut belongs to the segment it ends.
    std::optional<QByteArray> addFrame(QByteArrayView frame, bool isSpeech);

    /// The buffered remainder when it holds at least 0.6 s; the buffer is empty afterwards.
    std::optional<QByteArray> flush();

    /// Buffered audio in seconds.
    double bufferedSeconds() const;

private:
    QByteArray cut(bool hard);

    int m_sampleRate;
    int m_targetSeconds;
    QByteArray m_buffer;
};

} // namespace orvane
