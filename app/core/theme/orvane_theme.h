#pragma once

// The theme as every view reads it: `OrvaneTheme.colors`, `.type`, `.space` and `.motion`, plus
// the toast's look and the two fixed colours. It follows the stored theme mode and text scale
// of the engine's state container. A change of the mode moves the colours from the old variant
// to the new one over 200 ms; a change of the text scale applies at once; spacing and motion
// are the same in both variants.
//
//   import Orvane
//   Rectangle { color: OrvaneTheme.colors.surface; border.color: OrvaneTheme.colors.hairline }

#include "core/app/theme_mode.h"
#include "core/theme/orvane_theme_data.h"
#include "platform/state/broadcast.h"
#include "platform/time/timers.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <chrono>

class QQmlEngine;
class QJSEngine;

namespace orvane {

class ProviderContainer;
class SystemColorScheme;

class OrvaneTheme : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    /// The colour roles on screen (between two variants while the theme changes).
    Q_PROPERTY(orvane::OrvaneColors colors READ colors NOTIFY colorsChanged)
    /// The look of the toast card, its text at the current text scale.
    Q_PROPERTY(orvane::OrvaneToastStyle toast READ toast NOTIFY toastChanged)
    /// The nine text styles at the current text scale.
    Q_PROPERTY(orvane::OrvaneType type READ type NOTIFY typeChanged)
    /// The spacing steps.
    Q_PROPERTY(orvane::OrvaneSpacing space READ space CONSTANT)
    /// The standard motion.
    Q_PROPERTY(orvane::OrvaneMotion motion READ motion CONSTANT)
    /// The current text scale.
    Q_PROPERTY(qreal textScale READ textScale NOTIFY typeChanged)
    /// Whether the dark variant applies (the target while the theme changes).
    Q_PROPERTY(bool dark READ dark NOTIFY brightnessChanged)
    /// The tint of hovered and pressed controls.
    Q_PROPERTY(QColor hoverColor READ hoverColor NOTIFY colorsChanged)
    /// Destructive actions, the same in both variants.
    Q_PROPERTY(QColor destructiveColor READ destructiveColor CONSTANT)
    /// Inline form errors, the same in both variants.
    Q_PROPERTY(QColor errorTextColor READ errorTextColor CONSTANT)

public:
    /// How long a change of the theme mode takes.
    static constexpr std::chrono::milliseconds kChangeDuration{200};

    /// Follows the theme mode and text scale of `container`; `system` (not owned, may be null
    /// for "no preference") gives the desktop's preference for the system mode.
    OrvaneTheme(ProviderContainer &container, SystemColorScheme *system, QObject *parent = nullptr);
    ~OrvaneTheme() override;

    /// The engine's instance, following the engine's state container.
    static OrvaneTheme *create(QQmlEngine *qmlEngine, QJSEngine *jsEngine);

    const OrvaneColors &colors() const { return m_colors; }
    OrvaneToastStyle toast() const;
    const OrvaneType &type() const { return m_type; }
    OrvaneSpacing space() const { return m_target.spacing; }
    OrvaneMotion motion() const { return m_target.motion; }
    qreal textScale() const { return m_type.scale(); }
    bool dark() const { return m_target.brightness == Brightness::dark; }
    QColor hoverColor() const { return withOpacity(m_colors.accent, 0.07); }
    QColor destructiveColor() const { return orvane::destructiveColor(); }
    QColor errorTextColor() const { return orvane::errorTextColor(); }
    /// The complete theme of the variant that applies (the target while changing).
    const OrvaneThemeData &data() const { return m_target; }
    /// Whether the colours are still moving towards the variant that applies.
    bool animating() const { return m_ticker.isActive(); }

Q_SIGNALS:
    void colorsChanged();
    void toastChanged();
    void typeChanged();
    void brightnessChanged();

private:
    void setMode(ThemeMode mode);
    void setTextScale(double scale);
    void retarget();
    void tick();
    Brightness brightnessFor(ThemeMode mode) const;

    QPointer<SystemColorScheme> m_system;
    ThemeMode m_mode = ThemeMode::dark;
    OrvaneThemeData m_target;
    OrvaneColors m_colors;
    OrvaneToastStyle m_toast;
    OrvaneColors m_fromColors;
    OrvaneToastStyle m_fromToast;
    OrvaneType m_type;
    qint64 m_animationStart = 0;
    bool m_started = false;
    TimerHandle m_ticker;
    TimerHandle m_finish;
    Subscription m_modeSubscription;
    Subscription m_scaleSubscription;
};

} // namespace orvane
