#pragma once

// The general settings page (SettingsGeneralScreen.qml): the theme mode, the text size, where
// the library opens at launch, and the way to the Trash. Every change applies at once through
// its controller; the page keeps no state of its own.
//
//   SettingsGeneralModel { id: vm }
//   SettingsSelectableRow { title: "Dark"; selected: vm.themeMode === "dark"; onClicked: vm.setThemeMode("dark") }
//   Slider { value: vm.textScale; onMoved: vm.setTextScale(value) }     // "140%" in vm.textScalePercent
//   SettingsSelectableRow { id: specific; onClicked: vm.chooseSpecificNotebook(specific) }
//
// The notebook picker opens under its row once the notebook list is in; it does not open when
// there are no notebooks, or when the page or the row has gone meanwhile.

#include "core/app/launch_preferences.h"
#include "core/app/theme_mode.h"
#include "core/data/notes/notebook.h"
#include "platform/state/provider_container.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QQuickItem>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>
#include <vector>

namespace orvane {

class SettingsGeneralModel : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    /// "system", "light" or "dark".
    Q_PROPERTY(QString themeMode READ themeMode NOTIFY themeModeChanged)
    /// The text scale, 0.85..1.4.
    Q_PROPERTY(double textScale READ textScale NOTIFY textScaleChanged)
    /// The text scale as a whole percentage: "85%" … "140%".
    Q_PROPERTY(QString textScalePercent READ textScalePercent NOTIFY textScaleChanged)
    /// The start-up choice: "allNotebooks", "lastUsed" or "specificNotebook".
    Q_PROPERTY(QString shelf READ shelf NOTIFY launchChanged)
    /// The subtitle of the "Specific notebook" row.
    Q_PROPERTY(QString specificSubtitle READ specificSubtitle NOTIFY launchChanged)
    /// The row that picks the notebook is shown (the shelf is the specific notebook).
    Q_PROPERTY(bool showNotebookChoice READ showNotebookChoice NOTIFY launchChanged)
    /// That row's title: "Notebook: " and the name, or "Choose notebook".
    Q_PROPERTY(QString notebookChoiceTitle READ notebookChoiceTitle NOTIFY launchChanged)

public:
    explicit SettingsGeneralModel(QObject *parent = nullptr);
    ~SettingsGeneralModel() override;

    /// Follows the theme mode, text scale, launch choice and notebooks of `container`, which
    /// must outlive this.
    void start(ProviderContainer &container);

    QString themeMode() const;
    double textScale() const { return m_textScale; }
    QString textScalePercent() const { return percentText(m_textScale); }
    QString shelf() const;
    QString specificSubtitle() const { return specificSubtitleFor(m_launch.shelf, chosenNotebookName()); }
    bool showNotebookChoice() const { return m_launch.shelf == LaunchShelf::specificNotebook; }
    QString notebookChoiceTitle() const { return notebookChoiceTitleFor(chosenNotebookName()); }

    /// The name of the chosen notebook among the live ones; none when no notebook is chosen,
    /// the list is not in (loading or failed) or the notebook is gone.
    std::optional<QString> chosenNotebookName() const;

    /// A theme row: the mode named `mode`.
    Q_INVOKABLE void setThemeMode(const QString &mode);
    /// The slider moved to `scale`; taken to its 0.05 step.
    Q_INVOKABLE void setTextScale(double scale);
    /// The "All notebooks" or "Last used notebook" row: the shelf named `shelf`.
    Q_INVOKABLE void setShelf(const QString &shelf);
    /// The "Specific notebook" row: chooses that shelf and, when no notebook is chosen yet,
    /// opens the picker under `anchor`.
    Q_INVOKABLE void chooseSpecificNotebook(QQuickItem *anchor);
    /// The notebook row: the picker under `anchor`.
    Q_INVOKABLE void openNotebookPicker(QQuickItem *anchor);
    /// The Trash row: the Trash on top of this page.
    Q_INVOKABLE void openTrash();

    /// chooseSpecificNotebook, awaitable.
    QCoro::Task<void> runChooseSpecificNotebook(QPointer<QQuickItem> anchor, bool anchored);
    /// openNotebookPicker, awaitable: completes once the menu has closed. `anchored`: an anchor
    /// was given, so its disappearance stops the picker.
    QCoro::Task<void> runNotebookPicker(QPointer<QQuickItem> anchor, bool anchored);

    /// "85%" … "140%": 100 × `scale`, rounded.
    static QString percentText(double scale);
    /// The "Specific notebook" subtitle for `shelf` and the chosen notebook's `name`.
    static QString specificSubtitleFor(LaunchShelf shelf, const std::optional<QString> &name);
    /// The notebook row's title for the chosen notebook's `name`.
    static QString notebookChoiceTitleFor(const std::optional<QString> &name);

    void classBegin() override {}
    /// Starts with the engine's state container.
    void componentComplete() override;

Q_SIGNALS:
    void themeModeChanged();
    void textScaleChanged();
    void launchChanged();

private:
    ProviderContainer *m_container = nullptr;
    ThemeMode m_themeMode = ThemeMode::dark;
    double m_textScale = 1.0;
    LaunchPreferences m_launch;
    /// The live notebooks; empty while loading or failed.
    QList<Notebook> m_notebooks;
    std::vector<Subscription> m_subscriptions;
};

} // namespace orvane
