#pragma once

// The recovery-key page (RecoveryKeyScreen.qml on "/account/recovery-key"): shows a new recovery
// key once, copies it or saves it as a recovery kit, and moves on once the user confirms keeping
// it. The key comes only as the route's payload; this page never stores, logs or shows it
// anywhere else, and it is gone once the page is left.
//
//   RecoveryKeyScreenModel { id: vm; keyText: screen.keyText; flowName: screen.flow }
//   Button { text: vm.copied ? "Copied" : "Copy to clipboard"; onClicked: vm.copyKey() }
//   AccountPrimaryButton { label: "Continue"; actionable: vm.canContinue; onClicked: vm.proceed() }

#include "platform/state/provider_container.h"
#include "platform/text/enum_names.h"

#include <QCoroTask>
#include <QObject>
#include <QQmlParserStatus>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <array>

namespace orvane {

/// Why a new key is shown: after creating the account, after a new key from the settings, or
/// after resetting the account.
enum class RecoveryKeyFlow { signup, regenerate, reset };

template<>
struct EnumNames<RecoveryKeyFlow> {
    static constexpr std::array entries{EnumEntry{RecoveryKeyFlow::signup, u"signup"},
                                        EnumEntry{RecoveryKeyFlow::regenerate, u"regenerate"},
                                        EnumEntry{RecoveryKeyFlow::reset, u"reset"}};
};

/// The flow named `name`; sign-up for a name that is no flow.
RecoveryKeyFlow recoveryKeyFlowNamed(const QString &name);

class RecoveryKeyScreenModel : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    /// The key text, grouped; empty when the route brought none.
    Q_PROPERTY(QString keyText READ keyText WRITE setKeyText NOTIFY keyTextChanged)
    /// "signup", "regenerate" or "reset"; anything else reads as "signup".
    Q_PROPERTY(QString flowName READ flowName WRITE setFlowName NOTIFY flowChanged)
    /// The introduction under the title, by flow.
    Q_PROPERTY(QString intro READ intro NOTIFY flowChanged)
    /// The key went to the clipboard (for as long as the page lives).
    Q_PROPERTY(bool copied READ copied NOTIFY copiedChanged)
    /// A kit file was written.
    Q_PROPERTY(bool saved READ saved NOTIFY savedChanged)
    /// "I’ve saved my recovery key somewhere safe." is ticked.
    Q_PROPERTY(bool acknowledged READ acknowledged NOTIFY acknowledgedChanged)
    /// "Continue" has an action.
    Q_PROPERTY(bool canContinue READ canContinue NOTIFY acknowledgedChanged)

public:
    /// The kit file's name, before ".txt".
    static QString kitFileNameBase();

    explicit RecoveryKeyScreenModel(QObject *parent = nullptr);
    ~RecoveryKeyScreenModel() override;

    /// Works on `container`, which must outlive this.
    void start(ProviderContainer &container);

    QString keyText() const { return m_keyText; }
    void setKeyText(const QString &keyText);
    QString flowName() const { return enumName(m_flow); }
    void setFlowName(const QString &name);
    RecoveryKeyFlow flow() const { return m_flow; }
    QString intro() const;
    bool copied() const { return m_copied; }
    bool saved() const { return m_saved; }
    bool acknowledged() const { return m_acknowledged; }
    /// Only the acknowledgement is needed; copying and saving are not.
    bool canContinue() const { return m_acknowledged; }

    /// "Copy to clipboard": the whole key.
    Q_INVOKABLE void copyKey();
    /// "Save recovery kit": asks where, then writes the kit there.
    Q_INVOKABLE void saveKit();
    /// The acknowledgement row.
    Q_INVOKABLE void toggleAcknowledged();
    /// "Continue": the library for a new or reset account, back to the settings for a new key.
    Q_INVOKABLE void proceed();

    /// saveKit, awaitable. A failed write is thrown, not shown: it reaches the uncaught-error
    /// handler and the action keeps its label.
    QCoro::Task<void> runSaveKit();

    void classBegin() override {}
    /// Starts with the engine's state container.
    void componentComplete() override;

Q_SIGNALS:
    void keyTextChanged();
    void flowChanged();
    void copiedChanged();
    void savedChanged();
    void acknowledgedChanged();

private:
    ProviderContainer *m_container = nullptr;
    QString m_keyText;
    RecoveryKeyFlow m_flow = RecoveryKeyFlow::signup;
    bool m_copied = false;
    bool m_saved = false;
    bool m_acknowledged = false;
};

} // namespace orvane
