#pragma once

// The note player's bottom bars (AudioPlayerOverlay.qml): the mini bar and the full controls draw
// the player's state through this; the only state of their own is the slider's value while the
// user drags it, which moves the left time but not playback until the drag ends.
//
//   PlayerBarsModel { id: player }
//   Slider { to: player.sliderMax; value: player.sliderValue; onMoved: player.dragTo(value)
//            onPressedChanged: pressed ? player.beginDrag(value) : player.endDrag() }

#include "features/player/audio_player_state.h"
#include "platform/state/provider_container.h"

#include <QObject>
#include <QQmlParserStatus>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace orvane {

class AudioPlayerController;

/// The rate as the rate button writes it: "1×", "1.25×", "2×".
QString formatPlayerSpeed(double speed);

class PlayerBarsModel : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    /// A note's recording is loaded: one of the bars shows.
    Q_PROPERTY(bool shown READ shown NOTIFY changed)
    /// The full controls rather than the mini bar.
    Q_PROPERTY(bool expanded READ expanded NOTIFY changed)
    /// The note's title, "Recording" when it has none.
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(bool playing READ playing NOTIFY changed)
    /// The mini bar's line: position over duration, 0 while the duration is unknown.
    Q_PROPERTY(double progress READ progress NOTIFY changed)
    /// "01:05 / 12:40".
    Q_PROPERTY(QString timesText READ timesText NOTIFY changed)
    Q_PROPERTY(QString durationText READ durationText NOTIFY changed)
    /// The slider runs from 0 to this (milliseconds; 1 while the duration is unknown).
    Q_PROPERTY(double sliderMax READ sliderMax NOTIFY changed)
    /// The drag value while dragging, else the position, within the slider's range.
    Q_PROPERTY(double sliderValue READ sliderValue NOTIFY changed)
    /// The slider value as a time: it follows a drag.
    Q_PROPERTY(QString sliderTimeText READ sliderTimeText NOTIFY changed)
    Q_PROPERTY(bool dragging READ dragging NOTIFY changed)
    Q_PROPERTY(QString speedLabel READ speedLabel NOTIFY changed)
    /// Any rate but 1: the rate button is an accent pill.
    Q_PROPERTY(bool speedHighlighted READ speedHighlighted NOTIFY changed)

public:
    explicit PlayerBarsModel(QObject *parent = nullptr);
    ~PlayerBarsModel() override;

    /// Follows the player of `container`, which must outlive this.
    void start(ProviderContainer &container);

    bool shown() const { return m_state.id.has_value(); }
    bool expanded() const { return m_state.expanded; }
    QString title() const;
    bool playing() const { return m_state.playing; }
    double progress() const;
    QString timesText() const;
    QString durationText() const;
    double sliderMax() const;
    double sliderValue() const;
    QString sliderTimeText() const;
    bool dragging() const { return m_drag.has_value(); }
    QString speedLabel() const { return formatPlayerSpeed(m_state.speed); }
    bool speedHighlighted() const { return m_state.speed != 1.0; }

    Q_INVOKABLE void togglePlay();
    /// Skips by `seconds` (negative: back).
    Q_INVOKABLE void skip(int seconds);
    Q_INVOKABLE void setExpanded(bool expanded);
    Q_INVOKABLE void cycleSpeed();
    Q_INVOKABLE void close();
    /// The slider's drag: each step only redraws; the end seeks to the value last dragged to.
    Q_INVOKABLE void beginDrag(double valueMs);
    Q_INVOKABLE void dragTo(double valueMs);
    Q_INVOKABLE void endDrag();

    void classBegin() override {}
    void componentComplete() override;

Q_SIGNALS:
    void changed();

private:
    AudioPlayerController *player() const;

    ProviderContainer *m_container = nullptr;
    Subscription m_watch;
    AudioPlayerState m_state;
    std::optional<double> m_drag;
};

} // namespace orvane
