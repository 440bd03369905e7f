#include "core/theme/orvane_theme.h"

#include "core/app/text_scale_controller.h"
#include "core/app/theme_mode_controller.h"
#include "core/theme/orvane_fonts.h"
#include "platform/state/qml_provider_scope.h"
#include "platform/time/clock.h"
#include "platform/window/system_color_scheme.h"

#include <QQmlEngine>

#include <algorithm>

namespace orvane {

namespace {

// About one frame at 60 Hz.
constexpr std::chrono::milliseconds kTick{16};

} // namespace

OrvaneTheme::OrvaneTheme(ProviderContainer &container, SystemColorScheme *system, QObject *parent)
    : QObject(parent)
    , m_system(system)
{
    registerOrvaneFonts();
    m_type = OrvaneType::standard();
    if (m_system)
        connect(m_system, &SystemColorScheme::changed, this, &OrvaneTheme::retarget);
    // watch calls back at once: the first values apply before any frame, without animation.
    m_modeSubscription = container.watch(themeModeProvider, [this](const ThemeMode &mode) { setMode(mode); });
    m_scaleSubscription = container.watch(textScaleProvider, [this](const double &scale) { setTextScale(scale); });
    m_started = true;
}

OrvaneTheme::~OrvaneTheme() = default;

OrvaneTheme *OrvaneTheme::create(QQmlEngine *qmlEngine, QJSEngine *)
{
    auto *theme = new OrvaneTheme(QmlProviderScope::of(*qmlEngine), nullptr);
    // The desktop's preference is read once per engine and belongs to its theme.
    theme->m_system = new SystemColorScheme(QDBusConnection::sessionBus(), theme);
    connect(theme->m_system, &SystemColorScheme::changed, theme, &OrvaneTheme::retarget);
    theme->retarget();
    return theme;
}

OrvaneToastStyle OrvaneTheme::toast() const
{
    OrvaneToastStyle style = m_toast;
    style.message = style.message.scaled(textScale());
    return style;
}

void OrvaneTheme::setMode(ThemeMode mode)
{
    m_mode = mode;
    retarget();
}

void OrvaneTheme::setTextScale(double scale)
{
    const OrvaneType next = OrvaneType::standard().scaled(scale);
    if (next == m_type)
        return;
    m_type = next;
    Q_EMIT typeChanged();
    Q_EMIT toastChanged();
}

Brightness OrvaneTheme::brightnessFor(ThemeMode mode) const
{
    switch (mode) {
    case ThemeMode::light:
        return Brightness::light;
    case ThemeMode::dark:
        return Brightness::dark;
    case ThemeMode::system:
        break;
    }
    // Without a preference the desktop counts as light.
    return m_system && m_system->prefersDark().value_or(false) ? Brightness::dark : Brightness::light;
}

void OrvaneTheme::retarget()
{
    const Brightness brightness = brightnessFor(m_mode);
    if (m_started && brightness == m_target.brightness)
        return;
    m_target = buildOrvaneTheme(brightness);
    if (!m_started) {
        // The first frame shows the stored variant at once.
        m_colors = m_target.colors;
        m_toast = m_target.toast;
        Q_EMIT colorsChanged();
        Q_EMIT toastChanged();
        Q_EMIT brightnessChanged();
        return;
    }
    // A change during a change starts from the colours on screen.
    m_fromColors = m_colors;
    m_fromToast = m_toast;
    m_animationStart = Clock::current().nowMicros();
    m_ticker = Timers::current().periodic(kTick, this, [this] { tick(); });
    // Frames need not fall on the end; this one does, so the change lasts exactly its duration.
    m_finish = Timers::current().singleShot(kChangeDuration, this, [this] { tick(); });
    Q_EMIT brightnessChanged();
}

void OrvaneTheme::tick()
{
    const double elapsed = double(Clock::current().nowMicros() - m_animationStart);
    const double t = std::clamp(elapsed / double(std::chrono::microseconds(kChangeDuration).count()), 0.0, 1.0);
    m_colors = m_fromColors.lerp(m_target.colors, t);
    m_toast = m_fromToast.lerp(m_target.toast, t);
    if (t >= 1.0) {
        m_ticker.cancel();
        m_finish.cancel();
    }
    Q_EMIT colorsChanged();
    Q_EMIT toastChanged();
}

} // namespace orvane
