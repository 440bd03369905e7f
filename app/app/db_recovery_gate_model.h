#pragma once

// What the full-window layer under the boot splash shows (DbRecoveryGate.qml): the prompt about a
// notes library this installation cannot unlock, while the store's opening waits for the user's
// answer; or, when the store failed to open (no key store, an unreadable keyring, a library that
// could not be set aside), that failure's text. Both offer "Close Orvane", which ends the app
// without opening the database.
//
//   DbRecoveryGateModel { id: gate }
//   visible: gate.promptShowing || gate.openFailed

#include "platform/state/broadcast.h"

#include <QObject>
#include <QQmlParserStatus>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace orvane {

class ProviderContainer;

class DbRecoveryGateModel : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    /// The recovery prompt shows.
    Q_PROPERTY(bool promptShowing READ promptShowing NOTIFY changed)
    /// The store failed to open.
    Q_PROPERTY(bool openFailed READ openFailed NOTIFY changed)
    /// The failure's text, for the user.
    Q_PROPERTY(QString failureText READ failureText NOTIFY changed)
    /// The prompt's title and its three paragraphs.
    Q_PROPERTY(QString promptTitle READ promptTitle CONSTANT)
    Q_PROPERTY(QStringList promptParagraphs READ promptParagraphs CONSTANT)
    /// The title over a failure's text.
    Q_PROPERTY(QString failureTitle READ failureTitle CONSTANT)
    /// The buttons' labels.
    Q_PROPERTY(QString continueLabel READ continueLabel CONSTANT)
    Q_PROPERTY(QString closeLabel READ closeLabel CONSTANT)

public:
    /// Ends the app with an exit code; leaves the event loop by default. Tests replace it.
    static inline std::function<void(int code)> exitApp;

    explicit DbRecoveryGateModel(QObject *parent = nullptr);
    ~DbRecoveryGateModel() override;

    /// Follows the prompt and the store of `container` (which must outlive this).
    void start(ProviderContainer &container);

    static QString promptTitle() { return QString::fromUtf16(u"Can't unlock your notes library"); }
    static QStringList promptParagraphs();
    static QString failureTitle() { return QString::fromUtf16(u"Can't open your notes library"); }
    static QString continueLabel() { return QString::fromUtf16(u"Continue with an empty library"); }
    static QString closeLabel() { return QString::fromUtf16(u"Close Orvane"); }

    bool promptShowing() const { return m_promptShowing; }
    bool openFailed() const { return !m_failureText.isEmpty(); }
    QString failureText() const { return m_failureText; }

    /// "Continue with an empty library": the store's opening sets the library aside and goes on.
    Q_INVOKABLE void continueWithEmptyLibrary();
    /// "Close Orvane": ends the app with exit code 0, touching nothing.
    Q_INVOKABLE void closeApp();

    void classBegin() override {}
    /// Starts with the engine's state container.
    void componentComplete() override;

Q_SIGNALS:
    void changed();

private:
    ProviderContainer *m_container = nullptr;
    bool m_promptShowing = false;
    QString m_failureText;
    Subscription m_prompt;
    Subscription m_store;
};

} // namespace orvane
