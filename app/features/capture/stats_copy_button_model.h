#pragma once

// The copy action of the capture statistics panel: a tap copies the report as Markdown, a long
// press as JSON, and the label reads "Copied · " and the format for 1600 ms after the last copy.
//
//   StatsCopyButtonModel { id: copy; markdown: flyoutMarkdown; json: flyoutJson }
//   onClicked: copy.copyMarkdown(); onPressAndHold: copy.copyJson()

#include "platform/time/timers.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <chrono>

namespace orvane {

class StatsCopyButtonModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString markdown READ markdown WRITE setMarkdown NOTIFY textsChanged)
    Q_PROPERTY(QString json READ json WRITE setJson NOTIFY textsChanged)
    /// "Copy", or "Copied · Markdown" / "Copied · JSON" after a copy.
    Q_PROPERTY(QString label READ label NOTIFY copiedChanged)
    /// "copy" or "check".
    Q_PROPERTY(QString icon READ icon NOTIFY copiedChanged)

public:
    static constexpr std::chrono::milliseconds kCopiedFor{1600};

    explicit StatsCopyButtonModel(QObject *parent = nullptr);

    QString markdown() const { return m_markdown; }
    void setMarkdown(const QString &markdown);
    QString json() const { return m_json; }
    void setJson(const QString &json);
    QString label() const;
    QString icon() const;

    Q_INVOKABLE void copyMarkdown();
    Q_INVOKABLE void copyJson();

Q_SIGNALS:
    void textsChanged();
    void copiedChanged();

private:
    void copy(const QString &text, const QString &format);

    QString m_markdown;
    QString m_json;
    /// The format last copied; empty once the label is back to "Copy".
    QString m_copied;
    TimerHandle m_timer;
};

} // namespace orvane
