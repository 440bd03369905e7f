/*
 * Holds the page's editable copies of the prompts between the stored settings and the text fields.
 * Settings flow in through the watch set up by start and are copied by fill; typing and resets go
 * through setField, which marks a field touched so that fill leaves it alone. runSave writes the
 * copies back one by one and closes the page. Until start has set the container, save and back do
 * nothing.
 */
#include "features/settings/prompt_settings_model.h"

#include "core/app/prompt_settings_controller.h"
#include "core/app/run_detached.h"
#include "core/widgets/toast_service.h"
#include "features/settings/settings_page_model.h"
#include "platform/state/qml_provider_scope.h"

#include <QPointer>
#include <QQmlEngine>

namespace orvane {

namespace {

// The position here is the index QML passes and also the order of saving. m_fields is indexed by
// the enum's own value instead, so those values must stay within 0 to 2 or at() throws.
constexpr PromptKind kKinds[] = {PromptKind::outline, PromptKind::prose, PromptKind::summary};

std::optional<PromptKind> kindAt(int index)
{
    if (index < 0 || index >= int(std::size(kKinds)))
        return std::nullopt;
    return kKinds[index];
}

} // namespace

PromptSettingsModel::PromptSettingsModel(QObject *parent)
    : QObject(parent)
{
}

PromptSettingsModel::~PromptSettingsModel() = default;

void PromptSettingsModel::componentComplete()
{
    if (QQmlEngine *engine = qmlEngine(this))
        start(QmlProviderScope::of(*engine));
}

void PromptSettingsModel::start(ProviderContainer &container)
{
    if (m_container)
        return;
    m_container = &container;
    m_watch = container.watch(promptSettingsProvider, [this](const PromptSettings &settings) { fill(settings); });
}

void PromptSettingsModel::fill(const PromptSettings &settings)
{
    bool changed = false;
    for (const PromptKind kind : kKinds) {
        Field &field = m_fields.at(std::size_t(kind));
        if (field.touched || field.text == settings.of(kind))
            continue;
        field.text = settings.of(kind);
        changed = true;
    }
    if (changed)
        Q_EMIT textsChanged();
}

void PromptSettingsModel::setInPane(bool inPane)
{
    if (m_inPane == inPane)
        return;
    m_inPane = inPane;
    Q_EMIT inPaneChanged();
}

void PromptSettingsModel::setField(PromptKind kind, const QString &text)
{
    Field &field = m_fields.at(std::size_t(kind));
    // Set before the comparison: a reset on a field that already shows the built-in text still
    // counts as the user's choice, and a stored prompt arriving later must not replace it.
    field.touched = true;
    if (field.text == text)
        return;
    field.text = text;
    Q_EMIT textsChanged();
}

void PromptSettingsModel::setText(int kind, const QString &text)
{
    const std::optional<PromptKind> chosen = kindAt(kind);
    // The field echoes the text it was given; only a real edit marks it touched.
    if (chosen && text != this->text(*chosen))
        setField(*chosen, text);
}

void PromptSettingsModel::resetToDefault(int kind)
{
    if (const std::optional<PromptKind> chosen = kindAt(kind))
        setField(*chosen, PromptSettingsController::defaultFor(*chosen));
}

void PromptSettingsModel::save()
{
    runDetached(runSave());
}

QCoro::Task<void> PromptSettingsModel::runSave()
{
    if (!m_container)
        co_return;
    const QPointer<PromptSettingsModel> self(this);
    ProviderContainer &container = *m_container;
    const std::shared_ptr<PromptSettingsController> prompts =
        container.notifier(promptSettingsProvider).shared_from_this();
    // Copied before the first wait, so the loop can finish without the model, and typing during
    // the save does not mix into it.
    const std::array<Field, 3> fields = m_fields;
    const bool inPane = m_inPane;
    for (const PromptKind kind : kKinds) {
        auto saving = prompts->set(kind, fields.at(std::size_t(kind)).text);
        co_await saving;
    }
    // The prompts are stored by now even if the page has gone; only the toast and the closing are
    // skipped.
    if (!self)
        co_return;
    showOrvaneToast(QStringLiteral("Prompts saved"));
    closeSettingsPage(container, inPane);
}

void PromptSettingsModel::back()
{
    if (m_container)
        closeSettingsPage(*m_container, m_inPane);
}

} // namespace orvane
