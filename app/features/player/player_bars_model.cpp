/*
 * Turns the player's state into the texts and numbers the bars draw, and passes their taps on to
 * the player. start() watches the controller and stores each state; the getters compute from that
 * copy and, for the slider, from a drag value kept here. Until start() has run, player() is null
 * and the commands to it do nothing.
 */
#include "features/player/player_bars_model.h"

#include "features/capture/duration_text.h"
#include "features/player/audio_player_controller.h"
#include "platform/state/qml_provider_scope.h"

#include <QQmlEngine>

#include <algorithm>
#include <cmath>

namespace orvane {

using std::chrono::milliseconds;

QString formatPlayerSpeed(double speed)
{
    // The shortest form: 1, 1.25, 0.75.
    return QString::number(speed, 'g', 6) + QStringLiteral("\u00D7");
}

PlayerBarsModel::PlayerBarsModel(QObject *parent)
    : QObject(parent)
{
}

PlayerBarsModel::~PlayerBarsModel() = default;

void PlayerBarsModel::componentComplete()
{
    if (QQmlEngine *engine = qmlEngine(this))
        start(QmlProviderScope::of(*engine));
}

void PlayerBarsModel::start(ProviderContainer &container)
{
    if (m_container)
        return;
    m_container = &container;
    m_watch = container.watch(audioPlayerControllerProvider, [this](const AudioPlayerState &state) {
        m_state = state;
        // A closed player drops a drag in progress with it.
        if (!state.id)
            m_drag.reset();
        Q_EMIT changed();
    });
}

AudioPlayerController *PlayerBarsModel::player() const
{
    return m_container ? &m_container->notifier(audioPlayerControllerProvider) : nullptr;
}

QString PlayerBarsModel::title() const
{
    return m_state.title.isEmpty() ? QStringLiteral("Recording") : m_state.title;
}

double PlayerBarsModel::progress() const
{
    // Keeps the division below from dividing by zero. With a known duration, 15 s of 60 s gives
    // 0.25.
    if (m_state.duration < milliseconds(1))
        return 0;
    return std::clamp(double(m_state.position.count()) / double(m_state.duration.count()), 0.0, 1.0);
}

QString PlayerBarsModel::timesText() const
{
    return formatDuration(m_state.position) + QStringLiteral(" / ") + durationText();
}

QString PlayerBarsModel::durationText() const
{
    return formatDuration(m_state.duration);
}

double PlayerBarsModel::sliderMax() const
{
    return m_state.duration < milliseconds(1) ? 1.0 : double(m_state.duration.count());
}

double PlayerBarsModel::sliderValue() const
{
    // A drag wins over the position, so reports during playback do not move the thumb. While the
    // duration is unknown the range is 0 to 1, and a position of 3000 ms gives 1.
    return std::clamp(m_drag.value_or(double(m_state.position.count())), 0.0, sliderMax());
}

QString PlayerBarsModel::sliderTimeText() const
{
    return formatDuration(milliseconds(std::llround(sliderValue())));
}

void PlayerBarsModel::togglePlay()
{
    if (auto *p = player())
        p->togglePlay();
}

void PlayerBarsModel::skip(int seconds)
{
    if (auto *p = player())
        p->seekBy(std::chrono::seconds(seconds));
}

void PlayerBarsModel::setExpanded(bool expanded)
{
    if (auto *p = player())
        p->setExpanded(expanded);
}

void PlayerBarsModel::cycleSpeed()
{
    if (auto *p = player())
        p->cycleSpeed();
}

void PlayerBarsModel::close()
{
    if (auto *p = player())
        p->close();
}

void PlayerBarsModel::beginDrag(double valueMs)
{
    dragTo(valueMs);
}

void PlayerBarsModel::dragTo(double valueMs)
{
    m_drag = valueMs;
    Q_EMIT changed();
}

void PlayerBarsModel::endDrag()
{
    // The drag may already be gone because the player closed under it; the release must not seek
    // then.
    if (!m_drag)
        return;
    // Read before the reset, after which sliderValue() would fall back to the playback position.
    const double value = sliderValue();
    m_drag.reset();
    if (auto *p = player())
        p->seek(milliseconds(std::llround(value)));
    Q_EMIT changed();
}

} // namespace orvane
