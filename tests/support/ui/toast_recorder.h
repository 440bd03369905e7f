#pragma once

// Records every toast a host shows while the recorder lives, whatever code showed it.
//
//   ToastRecorder toasts;
//   vm.save();
//   EXPECT_EQ(toasts.messages(), QStringList{u"Saved"_s});

#include "core/widgets/toast_service.h"

#include <QList>
#include <QStringList>

namespace orvane::test {

class ToastRecorder
{
public:
    ToastRecorder();

    /// Every toast shown, oldest first.
    const QList<ToastEvent> &shown() const { return m_shown; }
    /// Their messages.
    QStringList messages() const;
    /// The toast shown last; fails the test when there is none.
    ToastEvent last() const;
    /// Whether a toast is on screen now.
    bool isShowing() const { return m_showing; }
    /// How often a toast went away (by time, action, hide or replacement).
    int hiddenCount() const { return m_hidden; }
    /// Taps the action of the toast on screen, as a user would.
    void tapAction();
    /// Forgets what was recorded.
    void clear();

private:
    QList<ToastEvent> m_shown;
    bool m_showing = false;
    int m_hidden = 0;
    Subscription m_subscription;
};

} // namespace orvane::test
