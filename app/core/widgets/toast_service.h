#pragma once

// The toast: one floating card at the bottom of the window that reports a short outcome
// ("Saved", "Note moved", an error) and hides itself after a while, optionally with one action
// ("Undo") and a progress ring for long work. Any code may show one, with or without a view at
// hand; it goes to the one app-wide toast host (ToastHost.qml, which creates the ToastService
// it shows). Only one toast is visible at a time: a new one replaces it.
//
//   showOrvaneToast(QStringLiteral("Saved"), {.compact = true, .duration = 1500ms});
//   showOrvaneToast(QStringLiteral("Note moved to the Trash"),
//                   {.action = ToastAction{QStringLiteral("Undo"), [=] { restore(id); }}});
//   showOrvaneToast(QStringLiteral("Exporting…"), {.duration = kBusyToastDuration,
//                                                  .leading = ToastLeading::progressRing});
//   ...
//   hideOrvaneToast();

#include "platform/state/broadcast.h"
#include "platform/time/timers.h"

#include <QFont>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <functional>
#include <optional>

namespace orvane {

/// The default display time.
inline constexpr std::chrono::milliseconds kToastDefaultDuration{4000};
/// The display time of a busy toast, which its caller hides when the work ends.
inline constexpr std::chrono::milliseconds kBusyToastDuration{300000};

/// The toast's one action.
struct ToastAction {
    QString label;
    /// Runs at most once, on the first tap.
    std::function<void()> onPressed;
};

/// What the toast shows before its message.
enum class ToastLeading { none, progressRing };

struct ToastOptions {
    std::optional<ToastAction> action;
    /// As wide as the message on one line (plus its margins), within 180..420.
    bool compact = false;
    std::chrono::milliseconds duration = kToastDefaultDuration;
    ToastLeading leading = ToastLeading::none;
};

/// Shows a toast on the app-wide host, replacing the one on screen. Nothing happens while no
/// host exists (before the interface is built).
void showOrvaneToast(const QString &message, ToastOptions options = {});
/// Hides the toast on screen, if any.
void hideOrvaneToast();

/// One toast as the host took it, for observers.
struct ToastEvent {
    enum class Kind { shown, hidden };
    Kind kind = Kind::shown;
    QString message;
    bool compact = false;
    std::chrono::milliseconds duration{0};
    std::optional<QString> actionLabel;
    ToastLeading leading = ToastLeading::none;
};

class ToastService : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    /// The window's width, bound by the host view.
    Q_PROPERTY(qreal hostWidth READ hostWidth WRITE setHostWidth NOTIFY hostWidthChanged)
    /// The message's font, bound by the host view to the theme's toast text.
    Q_PROPERTY(QFont messageFont READ messageFont WRITE setMessageFont NOTIFY messageFontChanged)
    /// Whether a toast is on screen.
    Q_PROPERTY(bool shown READ shown NOTIFY toastChanged)
    /// The message of the toast on screen (kept while it fades out).
    Q_PROPERTY(QString message READ message NOTIFY toastChanged)
    /// Whether the toast has an action.
    Q_PROPERTY(bool hasAction READ hasAction NOTIFY toastChanged)
    /// The action's label.
    Q_PROPERTY(QString actionLabel READ actionLabel NOTIFY toastChanged)
    /// Whether a progress ring leads the message.
    Q_PROPERTY(bool progressRing READ progressRing NOTIFY toastChanged)
    /// The card's width, or 0 when it spans the window less its side insets.
    Q_PROPERTY(qreal toastWidth READ toastWidth NOTIFY toastChanged)
    /// Counts the toasts shown, so that the view can restart its entrance for a replacement.
    Q_PROPERTY(int serial READ serial NOTIFY toastChanged)

public:
    /// Below this window width the toast spans the window.
    static constexpr qreal kFixedWidthFrom = 600;
    static constexpr qreal kWidth = 420;
    static constexpr qreal kCompactMinWidth = 180;
    /// The message's margins inside a compact toast: 42 around it plus 8.
    static constexpr qreal kCompactExtra = 50;

    explicit ToastService(QObject *parent = nullptr);
    ~ToastService() override;

    /// The app-wide host: the ToastService created last and still alive, or null.
    static ToastService *current();
    /// Every toast shown and hidden by any host, for tests and diagnostics.
    static Broadcast<ToastEvent> &events();

    /// The width of a toast with `message` in a window `hostWidth` wide; 0 for "spans the window".
    static qreal widthFor(qreal hostWidth, bool compact, const QString &message, const QFont &font);

    /// Shows a toast, replacing the one on screen.
    void show(const QString &message, ToastOptions options);
    /// Hides the toast on screen.
    Q_INVOKABLE void hide();
    /// The action's tap: the first one runs the action and hides the toast, later ones do nothing.
    Q_INVOKABLE void triggerAction();

    qreal hostWidth() const { return m_hostWidth; }
    void setHostWidth(qreal width);
    QFont messageFont() const { return m_messageFont; }
    void setMessageFont(const QFont &font);
    bool shown() const { return m_shown; }
    QString message() const { return m_message; }
    bool hasAction() const { return m_action.has_value(); }
    QString actionLabel() const { return m_action ? m_action->label : QString(); }
    bool progressRing() const { return m_leading == ToastLeading::progressRing; }
    qreal toastWidth() const { return m_width; }
    int serial() const { return m_serial; }

    void classBegin() override {}
    /// Becomes the app-wide host.
    void componentComplete() override;

Q_SIGNALS:
    void hostWidthChanged();
    void messageFontChanged();
    void toastChanged();

private:
    void emitEvent(ToastEvent::Kind kind);

    qreal m_hostWidth = 0;
    QFont m_messageFont;
    bool m_shown = false;
    QString m_message;
    bool m_compact = false;
    std::chrono::milliseconds m_duration{0};
    std::optional<ToastAction> m_action;
    bool m_actionFired = false;
    ToastLeading m_leading = ToastLeading::none;
    qreal m_width = 0;
    int m_serial = 0;
    TimerHandle m_hideTimer;
};

} // namespace orvane
