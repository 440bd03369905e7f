/*
 * Turns the update controller's state into what a banner displays, and a press of its button into
 * the step that fits the phase. A watch maps each state through autoUpdateBannerView() and signals
 * only when the result differs. The action asks the controller for its phase instead of relying on
 * the displayed view.
 */
#include "features/library/auto_update_banner_model.h"

#include "core/app/run_detached.h"
#include "platform/state/qml_provider_scope.h"

#include <QQmlEngine>

namespace orvane {

using namespace Qt::Literals::StringLiterals;

namespace {

QString withVersion(const QString &message, const std::optional<QString> &version)
{
    if (!version)
        return message;
    return message + u" ("_s + *version + u")"_s;
}

} // namespace

AutoUpdateBannerView autoUpdateBannerView(const AutoUpdateState &state)
{
    // Without a default case, a compiler that checks enums can point out a phase that has no case
    // here; such a value would give the hidden banner.
    switch (state.phase) {
    case AutoUpdatePhase::idle:
        return {};
    case AutoUpdatePhase::readyRestart:
        return {true, withVersion(u"Update available"_s, state.version), u"Restart to update"_s, true, false};
    case AutoUpdatePhase::installing:
        return {true, u"Installing update\u2026"_s, QString(), false, true};
    case AutoUpdatePhase::available:
        return {true, withVersion(u"Newer version available"_s, state.version), u"Download"_s, true, false};
    }
    return {};
}

AutoUpdateBannerModel::AutoUpdateBannerModel(QObject *parent)
    : QObject(parent)
{
}

AutoUpdateBannerModel::~AutoUpdateBannerModel() = default;

void AutoUpdateBannerModel::componentComplete()
{
    if (QQmlEngine *engine = qmlEngine(this))
        start(QmlProviderScope::of(*engine));
}

void AutoUpdateBannerModel::start(ProviderContainer &container)
{
    // A second call is ignored, so the model stays with its first container.
    if (m_container)
        return;
    m_container = &container;
    m_watch = container.watch(autoUpdateControllerProvider, [this](const AutoUpdateState &state) {
        AutoUpdateBannerView next = autoUpdateBannerView(state);
        // Different states can look alike: a new version while installing changes nothing, since
        // that message names none.
        if (next == m_view)
            return;
        m_view = std::move(next);
        Q_EMIT viewChanged();
    });
}

void AutoUpdateBannerModel::act()
{
    runDetached(runAct());
}

QCoro::Task<void> AutoUpdateBannerModel::runAct()
{
    if (!m_container)
        co_return;
    ProviderContainer &container = *m_container;
    // The shared pointer keeps the controller alive through the waits below. After the first wait
    // only locals are used, so the coroutine does not reach into a model that has gone meanwhile.
    const std::shared_ptr<AutoUpdateController> updates =
        container.notifier(autoUpdateControllerProvider).shared_from_this();
    switch (updates->state().phase) {
    case AutoUpdatePhase::readyRestart: {
        auto confirming = confirmUpdateInterruption(container);
        const bool goAhead = co_await confirming;
        // The warning may have been answered after the banner moved on (dismissed meanwhile).
        if (!goAhead || updates->state().phase != AutoUpdatePhase::readyRestart)
            co_return;
        auto restarting = updates->restartToUpdate();
        co_await restarting;
        break;
    }
    case AutoUpdatePhase::available: {
        auto opening = updates->openDownload();
        co_await opening;
        break;
    }
    case AutoUpdatePhase::idle:
    case AutoUpdatePhase::installing:
        break;
    }
}

void AutoUpdateBannerModel::dismiss()
{
    if (m_container)
        m_container->notifier(autoUpdateControllerProvider).dismiss();
}

} // namespace orvane
