#pragma once

// Auto-follow of the end of one scrolling transcript. While following, the view scrolls to the
// end as text arrives; scrolling up away from the end stops that and shows the "Latest" pill,
// and coming back near the end (or tapping the pill) follows again.
//
//   Flickable {
//       onContentYChanged: follow.scrolled(Math.max(0, contentHeight - height), contentY)
//   }
//   Connections { target: follow; function onScrollToEnd(ms) { ... animate to the end ... } }
//   LatestPill { visible: !follow.following; onClicked: follow.jumpToLatest() }

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace orvane {

class FollowState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Each transcript view's follow state belongs to its TranscriptViewState")
    /// Whether the view keeps to the end of its text.
    Q_PROPERTY(bool following READ following NOTIFY followingChanged)

public:
    /// Farther than this from the end, scrolling up stops following; within it, following resumes.
    static constexpr double kNearEndPx = 48;
    /// A move up by more than this counts as the reader scrolling away.
    static constexpr double kMovedUpPx = 1;

    /// `latestMs`: how long the pill's scroll to the end takes.
    explicit FollowState(int latestMs, QObject *parent = nullptr);

    bool following() const { return m_following; }
    /// The scroll offset at the last notification.
    double lastPixels() const { return m_lastPixels; }
    int latestMs() const { return m_latestMs; }

    /// The view scrolled: `maxExtent` is the largest offset, `offset` the current one.
    Q_INVOKABLE void scrolled(double maxExtent, double offset);
    /// The "Latest" pill: follows again and scrolls to the end.
    Q_INVOKABLE void jumpToLatest();
    /// Asks the view to scroll to the end over `durationMs`, after the next frame.
    void requestScrollToEnd(int durationMs);
    /// Following, at offset 0.
    void reset();

Q_SIGNALS:
    void followingChanged();
    /// The view should animate to its end over `durationMs` (ease-out) once the new text is laid out.
    void scrollToEnd(int durationMs);

private:
    void setFollowing(bool following);

    const int m_latestMs;
    bool m_following = true;
    double m_lastPixels = 0;
};

} // namespace orvane
