#pragma once

// What the capture screen remembers about its transcript views between builds: the follow state
// of the live, shaped and streamed views, the lengths already seen (so that only growth scrolls),
// and the pacing of the segments the cloud service streams back: the first one reveals over
// 5 s, every later one over the time since the one before it, within 2..12 s. The screen owns
// one and hands it to each view; "Try again" resets it.
//
//   TranscriptViewState { id: transcriptState }
//   LiveTranscriptView { viewState: transcriptState; text: capture.liveTranscript }
//   ... onTryAgain: { transcriptState.reset(); ... }

#include "features/capture/flowing_text_model.h"
#include "features/capture/follow_state.h"
#include "platform/time/stopwatch.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace orvane {

class TranscriptViewState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    /// Auto-follow of the live transcript.
    Q_PROPERTY(orvane::FollowState *liveFollow READ liveFollow CONSTANT)
    /// Auto-follow of the shaped draft.
    Q_PROPERTY(orvane::FollowState *shapedFollow READ shapedFollow CONSTANT)
    /// Auto-follow of the streamed segments.
    Q_PROPERTY(orvane::FollowState *streamFollow READ streamFollow CONSTANT)
    /// The reveal time of the newest streamed segment.
    Q_PROPERTY(int chunkPaceMs READ chunkPaceMs NOTIFY chunkPaceMsChanged)
    /// Identity of the newest segment's flowing text; a new segment gets a new one.
    Q_PROPERTY(int chunkFlowKey READ chunkFlowKey NOTIFY chunkFlowKeyChanged)

public:
    static constexpr int kFirstChunkPaceMs = 5000;
    static constexpr int kMinChunkPaceMs = 2000;
    static constexpr int kMaxChunkPaceMs = 12000;
    /// A segment longer than this shows at once and scrolls in kLongChunkScrollMs.
    static constexpr int kMaxPacedChunkChars = 12000;
    static constexpr int kLongChunkScrollMs = 300;
    static constexpr int kLiveScrollMs = 420;
    static constexpr int kShapedScrollMs = 300;

    explicit TranscriptViewState(QObject *parent = nullptr);

    FollowState *liveFollow() { return &m_liveFollow; }
    FollowState *shapedFollow() { return &m_shapedFollow; }
    FollowState *streamFollow() { return &m_streamFollow; }
    int chunkPaceMs() const { return m_chunkPaceMs; }
    int chunkFlowKey() const { return m_chunkFlowKey; }
    int seenLiveLength() const { return m_seenLiveLength; }
    int seenShapedLength() const { return m_seenShapedLength; }
    int seenChunkCount() const { return m_seenChunkCount; }
    qint64 lastChunkAtMs() const { return m_lastChunkAtMs; }
    bool chunkClockRunning() const { return m_chunkClock.isRunning(); }

    /// The live transcript view is built with a text of `length`: growth scrolls a following
    /// view to the end.
    Q_INVOKABLE void liveShown(int length);
    /// The shaped draft view is built with a text of `length`.
    Q_INVOKABLE void shapedShown(int length);
    /// The segment view is built with `count` segments, the newest `newestLength` long.
    Q_INVOKABLE void chunksShown(int count, int newestLength);
    /// Back to the state of a fresh screen, for "Try again".
    Q_INVOKABLE void reset();

    /// Whether a segment of `length` characters reveals paced.
    Q_INVOKABLE bool pacedChunk(int length) const { return length <= kMaxPacedChunkChars; }

Q_SIGNALS:
    void chunkPaceMsChanged();
    void chunkFlowKeyChanged();

private:
    FollowState m_liveFollow{320};
    FollowState m_shapedFollow{kShapedScrollMs};
    FollowState m_streamFollow{320};
    int m_seenLiveLength = 0;
    int m_seenShapedLength = 0;
    int m_seenChunkCount = 0;
    Stopwatch m_chunkClock;
    qint64 m_lastChunkAtMs = -1;
    int m_chunkPaceMs = kFirstChunkPaceMs;
    int m_chunkFlowKey = 0;
};

} // namespace orvane
