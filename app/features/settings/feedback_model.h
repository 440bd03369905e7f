#pragma once

// The feedback page (FeedbackScreen.qml): a category, a message of at most 4000 characters, and
// optionally the diagnostic event log, sent to the account service by the account controller.
// Send is enabled while the trimmed message is not empty and nothing is being sent; during a send
// the message, the tick box and "View" rest, the category stays usable. Success closes the page
// with a thank-you toast; a failure keeps the page and the message and says what went wrong.
//
//   FeedbackModel { id: vm; inPane: screen.inPane }
//   TextArea { text: vm.message; onTextChanged: vm.setMessage(text) }
//   Button { enabled: vm.canSend; onClicked: vm.send() }
//
// The log is read and attached only while the user has ticked "Attach diagnostic log".

#include "core/sync/account_controller.h"
#include "core/sync/client_build.h"
#include "platform/state/provider_container.h"

#include <QCoroTask>
#include <QObject>
#include <QQmlParserStatus>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

namespace orvane {

/// The longest message, in characters.
inline constexpr int kFeedbackMessageLimit = 4000;

/// The categories, as sent.
QString feedbackCategory(int index);

/// The request for the page's values; a value that could not be read is none and its field is
/// left out. `log` is attached only when `attachLog`.
FeedbackMessage feedbackRequest(int category, const QString &message, const std::optional<VersionRecord> &version,
                                const std::optional<QString> &platform, bool attachLog,
                                const std::optional<QString> &log);

/// Where the page's values come from and where they go; by default the running app's.
struct FeedbackSources {
    VersionReader version = &platformVersionRecord;
    std::function<QString()> platform = &feedbackPlatform;
    std::function<QCoro::Task<std::optional<QString>>()> log;
    /// Sends the request; by default the account controller of the container.
    std::function<QCoro::Task<void>(FeedbackMessage)> submit;
};

class FeedbackModel : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    /// Shown inside the settings pane rather than as a route.
    Q_PROPERTY(bool inPane READ inPane WRITE setInPane NOTIFY inPaneChanged)
    /// The message as typed, at most 4000 characters.
    Q_PROPERTY(QString message READ message NOTIFY messageChanged)
    /// "12 / 4000".
    Q_PROPERTY(QString counterText READ counterText NOTIFY messageChanged)
    /// 0 bug, 1 idea (at first), 2 other.
    Q_PROPERTY(int category READ category WRITE setCategory NOTIFY categoryChanged)
    Q_PROPERTY(bool attachLog READ attachLog NOTIFY attachLogChanged)
    Q_PROPERTY(bool sending READ sending NOTIFY sendingChanged)
    /// Send is enabled.
    Q_PROPERTY(bool canSend READ canSend NOTIFY canSendChanged)
    /// The log dialog shows.
    Q_PROPERTY(bool logShown READ logShown NOTIFY logChanged)
    /// The log dialog's text: the log, or "No diagnostic events recorded yet.".
    Q_PROPERTY(QString logText READ logText NOTIFY logChanged)

public:
    explicit FeedbackModel(QObject *parent = nullptr);
    ~FeedbackModel() override;

    /// Acts on `container`, which must outlive this.
    void start(ProviderContainer &container);
    /// Replaces where the values come from (tests); unset members keep their defaults.
    void setSources(FeedbackSources sources);

    bool inPane() const { return m_inPane; }
    void setInPane(bool inPane);
    QString message() const { return m_message; }
    QString counterText() const;
    int category() const { return m_category; }
    bool attachLog() const { return m_attachLog; }
    bool sending() const { return m_sending; }
    bool canSend() const;
    bool logShown() const { return m_logShown; }
    QString logText() const { return m_logText; }

    /// The field's text; cut to 4000 characters. Ignored while sending.
    Q_INVOKABLE void setMessage(const QString &message);
    /// A segment of the category control.
    Q_INVOKABLE void setCategory(int category);
    /// The tick box or its text; ignored while sending.
    Q_INVOKABLE void toggleAttachLog();
    /// "View": reads the log and shows it; ignored while sending.
    Q_INVOKABLE void viewLog();
    /// The log dialog's "Close".
    Q_INVOKABLE void closeLog();
    /// "Send".
    Q_INVOKABLE void send();
    /// The back button.
    Q_INVOKABLE void back();

    /// send, awaitable.
    QCoro::Task<void> runSend();
    /// viewLog, awaitable.
    QCoro::Task<void> runViewLog();

    void classBegin() override {}
    /// Starts with the engine's state container.
    void componentComplete() override;

Q_SIGNALS:
    void inPaneChanged();
    void messageChanged();
    void categoryChanged();
    void attachLogChanged();
    void sendingChanged();
    void canSendChanged();
    void logChanged();

private:
    void setSending(bool sending);
    QCoro::Task<std::optional<QString>> readLog();

    ProviderContainer *m_container = nullptr;
    FeedbackSources m_sources;
    bool m_inPane = false;
    QString m_message;
    int m_category = 1;
    bool m_attachLog = false;
    bool m_sending = false;
    bool m_logShown = false;
    QString m_logText;
};

} // namespace orvane
