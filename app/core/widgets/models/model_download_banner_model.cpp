/*
 * Mirrors the download controller's state for a banner. Once the QML component is complete, a
 * watch on the controller is set up, and its callback stores each differing state together with
 * the texts derived from it, then sends one signal shared by the properties. User actions go the
 * other way, to the controller, and only in the states that permit them.
 */
#include "core/widgets/models/model_download_banner_model.h"

#include "core/app/run_detached.h"
#include "core/widgets/models/model_download_prompt.h"
#include "platform/state/qml_provider_scope.h"

#include <QQmlEngine>

#include <algorithm>

namespace orvane {

ModelDownloadBannerTexts modelDownloadBannerTexts(const ModelDownloadState &state)
{
    ModelDownloadBannerTexts texts;
    switch (state.status) {
    case ModelDownloadStatus::idle:
        texts.status = QStringLiteral("idle");
        return texts;
    case ModelDownloadStatus::canceled:
        texts.status = QStringLiteral("canceled");
        texts.headline = QStringLiteral("Download canceled.");
        return texts;
    case ModelDownloadStatus::error:
        texts.status = QStringLiteral("error");
        texts.headline = QStringLiteral("Model download failed.");
        return texts;
    case ModelDownloadStatus::downloading:
        break;
    }
    texts.status = QStringLiteral("downloading");
    const QString what = state.stage.isEmpty() ? QStringLiteral("AI models") : state.stage.toLower();
    texts.headline = QStringLiteral("Downloading ") + what + QStringLiteral("\u2026");
    // Clamping keeps the label within 0% and 100% whatever the controller reports: 0.426 becomes
    // "43%", 1.3 becomes "100%".
    texts.percent = QString::number(qRound(std::clamp(state.progress, 0.0, 1.0) * 100.0)) + u'%';
    if (state.queuedLabel)
        texts.queued = QStringLiteral("Then: ") + state.queuedLabel->toLower();
    return texts;
}

ModelDownloadBannerModel::ModelDownloadBannerModel(QObject *parent)
    : QObject(parent)
{
}

ModelDownloadBannerModel::~ModelDownloadBannerModel() = default;

void ModelDownloadBannerModel::componentComplete()
{
    if (QQmlEngine *engine = qmlEngine(this))
        start(QmlProviderScope::of(*engine));
}

void ModelDownloadBannerModel::start(ProviderContainer &container)
{
    // The first container stays for good; a second call neither switches containers nor adds a
    // watch.
    if (m_container)
        return;
    m_container = &container;
    m_watch = container.watch(modelDownloadControllerProvider, [this](const ModelDownloadState &state) {
        if (state == m_state)
            return;
        // State and texts are both replaced before the signal, so bindings that re-read on it
        // never mix old and new values.
        m_state = state;
        m_texts = modelDownloadBannerTexts(state);
        Q_EMIT changed();
    });
}

bool ModelDownloadBannerModel::indeterminate() const
{
    // Only exactly zero counts as nothing received: at 0.001 the bar is already a filled one,
    // though the label still reads "0%".
    return m_state.status == ModelDownloadStatus::downloading && m_state.progress == 0.0;
}

bool ModelDownloadBannerModel::cancellable() const
{
    return m_state.isCancellable();
}

void ModelDownloadBannerModel::retry()
{
    if (m_container && m_state.status == ModelDownloadStatus::error)
        m_container->notifier(modelDownloadControllerProvider).retry();
}

void ModelDownloadBannerModel::cancel()
{
    if (m_container && cancellable())
        runDetached(confirmCancelModelDownload(*m_container));
}

} // namespace orvane
