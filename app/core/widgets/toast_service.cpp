/*
 * Holds the state of the one visible toast and routes app-wide show and hide requests to the
 * current host. show() stores the options, counts up the serial, starts the hide timer and then
 * reports twice: toastChanged for the bound view, a broadcast event for observers. The timer, a
 * tap and outside callers all end a toast through hide(). Comparing serials keeps the end of one
 * toast from hiding its replacement.
 */
#include "core/widgets/toast_service.h"

#include "core/theme/orvane_type.h"

#include <QFontMetricsF>

#include <algorithm>
#include <cmath>

namespace orvane {

namespace {

QPointer<ToastService> &currentHost()
{
    static QPointer<ToastService> host;
    return host;
}

} // namespace

void showOrvaneToast(const QString &message, ToastOptions options)
{
    if (auto *host = ToastService::current())
        host->show(message, std::move(options));
}

void hideOrvaneToast()
{
    if (auto *host = ToastService::current())
        host->hide();
}

ToastService::ToastService(QObject *parent)
    : QObject(parent)
    , m_messageFont(OrvaneType::standard().ui.font())
{
}

ToastService::~ToastService()
{
    // The QPointer would clear itself only in ~QObject, after this class's members are gone. A
    // host that has been replaced leaves its successor registered.
    if (currentHost() == this)
        currentHost() = nullptr;
}

ToastService *ToastService::current()
{
    return currentHost();
}

Broadcast<ToastEvent> &ToastService::events()
{
    static Broadcast<ToastEvent> broadcast;
    return broadcast;
}

void ToastService::componentComplete()
{
    currentHost() = this;
}

qreal ToastService::widthFor(qreal hostWidth, bool compact, const QString &message, const QFont &font)
{
    if (hostWidth < kFixedWidthFrom)
        return 0;
    if (!compact)
        return kWidth;
    const qreal textWidth = std::ceil(QFontMetricsF(font).horizontalAdvance(message));
    // A text 100.2 wide rounds up to 101 and gives 151, raised to 180; 200 gives 250; 400 gives
    // 450, cut to 420.
    return std::clamp(textWidth + kCompactExtra, kCompactMinWidth, kWidth);
}

void ToastService::show(const QString &message, ToastOptions options)
{
    // The new toast replaces the one on screen, whose action can no longer fire.
    m_hideTimer.cancel();
    // Sent before the fields below change, because emitEvent() reads them and must still describe
    // the old toast.
    if (m_shown)
        emitEvent(ToastEvent::Kind::hidden);
    m_message = message;
    m_compact = options.compact;
    m_duration = options.duration;
    m_action = std::move(options.action);
    m_actionFired = false;
    m_leading = options.leading;
    m_width = widthFor(m_hostWidth, m_compact, m_message, m_messageFont);
    m_shown = true;
    ++m_serial;
    // Hides when the time is up, even with an action nobody tapped.
    const int serial = m_serial;
    m_hideTimer = Timers::current().singleShot(m_duration, this, [this, serial] {
        if (serial == m_serial)
            hide();
    });
    Q_EMIT toastChanged();
    emitEvent(ToastEvent::Kind::shown);
}

void ToastService::hide()
{
    m_hideTimer.cancel();
    if (!m_shown)
        return;
    // Message and action stay set, for the fading card and the hidden event.
    m_shown = false;
    m_actionFired = true;
    Q_EMIT toastChanged();
    emitEvent(ToastEvent::Kind::hidden);
}

void ToastService::triggerAction()
{
    if (!m_shown || !m_action || m_actionFired)
        return;
    m_actionFired = true;
    // Taken before the call: the callback may show the next toast.
    const auto callback = m_action->onPressed;
    // If the callback shows a toast, the serial moves on, say from 4 to 5, and the new toast
    // stays.
    const int serial = m_serial;
    if (callback)
        callback();
    if (serial == m_serial)
        hide();
}

void ToastService::setHostWidth(qreal width)
{
    // qFuzzyCompare is relative and useless near 0, hence the added 1.
    if (qFuzzyCompare(m_hostWidth + 1, width + 1))
        return;
    m_hostWidth = width;
    Q_EMIT hostWidthChanged();
}

void ToastService::setMessageFont(const QFont &font)
{
    if (m_messageFont == font)
        return;
    m_messageFont = font;
    Q_EMIT messageFontChanged();
}

void ToastService::emitEvent(ToastEvent::Kind kind)
{
    ToastEvent event;
    event.kind = kind;
    event.message = m_message;
    event.compact = m_compact;
    event.duration = m_duration;
    if (m_action)
        event.actionLabel = m_action->label;
    event.leading = m_leading;
    events().emit(event);
}

} // namespace orvane
