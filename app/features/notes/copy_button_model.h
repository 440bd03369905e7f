#pragma once

// The small "Copy" button of a panel header (CopyIconButton.qml): a tap puts its text on the
// clipboard and shows "Copied" with a check mark for 1600 ms after the last tap.
//
//   CopyButtonModel { id: copy; text: transcript }
//   onClicked: copy.tap()

#include "platform/time/timers.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <chrono>

namespace orvane {

class CopyButtonModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    /// The text a tap copies.
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    /// A tap copied within the last 1600 ms.
    Q_PROPERTY(bool copied READ copied NOTIFY copiedChanged)
    /// "Copied" or "Copy".
    Q_PROPERTY(QString label READ label NOTIFY copiedChanged)
    /// "check" or "copy".
    Q_PROPERTY(QString icon READ icon NOTIFY copiedChanged)

public:
    /// How long "Copied" shows after a tap.
    static constexpr std::chrono::milliseconds kCopiedFor{1600};

    explicit CopyButtonModel(QObject *parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString &text);
    bool copied() const { return m_copied; }
    QString label() const;
    QString icon() const;

    /// Copies the text and shows "Copied" for 1600 ms from now.
    Q_INVOKABLE void tap();

Q_SIGNALS:
    void textChanged();
    void copiedChanged();

private:
    void setCopied(bool copied);

    QString m_text;
    bool m_copied = false;
    TimerHandle m_timer;
};

} // namespace orvane
