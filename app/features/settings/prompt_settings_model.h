#pragma once

// The prompt settings page (PromptSettingsScreen.qml): the outline, prose and summary prompts in
// three text fields. The fields hold copies; only Save stores them, in the order outline, prose,
// summary, then says "Prompts saved" and closes the page. Back closes without storing anything,
// also after "Reset to default", which only puts the built-in text into its field.
//
//   PromptSettingsModel { id: vm; inPane: screen.inPane }
//   TextArea { text: vm.outlineText; onTextChanged: vm.setText(0, text) }
//   Text { text: "Reset to default"; TapHandler { onTapped: vm.resetToDefault(0) } }
//
// The stored prompts may still be arriving when the page opens: a field the user has not touched
// yet takes them when they do, so that Save never writes the built-in texts over them.

#include "core/app/prompt_settings.h"
#include "platform/state/provider_container.h"

#include <QCoroTask>
#include <QObject>
#include <QQmlParserStatus>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <array>

namespace orvane {

class PromptSettingsModel : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    /// Shown inside the settings pane rather than as a route.
    Q_PROPERTY(bool inPane READ inPane WRITE setInPane NOTIFY inPaneChanged)
    Q_PROPERTY(QString outlineText READ outlineText NOTIFY textsChanged)
    Q_PROPERTY(QString proseText READ proseText NOTIFY textsChanged)
    Q_PROPERTY(QString summaryText READ summaryText NOTIFY textsChanged)

public:
    explicit PromptSettingsModel(QObject *parent = nullptr);
    ~PromptSettingsModel() override;

    /// Fills the fields from the prompts in force in `container`, which must outlive this.
    void start(ProviderContainer &container);

    bool inPane() const { return m_inPane; }
    void setInPane(bool inPane);
    QString outlineText() const { return text(PromptKind::outline); }
    QString proseText() const { return text(PromptKind::prose); }
    QString summaryText() const { return text(PromptKind::summary); }
    /// The field of `kind` as it reads now.
    QString text(PromptKind kind) const { return m_fields.at(std::size_t(kind)).text; }

    /// The field of kind `kind` (0 outline, 1 prose, 2 summary) now reads `text`.
    Q_INVOKABLE void setText(int kind, const QString &text);
    /// "Reset to default": the built-in prompt of `kind` in its field; nothing is stored.
    Q_INVOKABLE void resetToDefault(int kind);
    /// "Save": stores the three fields, then closes the page.
    Q_INVOKABLE void save();
    /// The back button: closes without storing.
    Q_INVOKABLE void back();

    /// save, awaitable.
    QCoro::Task<void> runSave();

    void classBegin() override {}
    /// Starts with the engine's state container.
    void componentComplete() override;

Q_SIGNALS:
    void inPaneChanged();
    void textsChanged();

private:
    struct Field {
        QString text;
        /// Typed into or reset: the stored prompt no longer replaces it.
        bool touched = false;
    };

    void fill(const PromptSettings &settings);
    void setField(PromptKind kind, const QString &text);

    ProviderContainer *m_container = nullptr;
    bool m_inPane = false;
    std::array<Field, 3> m_fields;
    Subscription m_watch;
};

} // namespace orvane
