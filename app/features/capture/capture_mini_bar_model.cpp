/*
 * Mirrors the capture's state and the window layout into plain members that the QML bindings read,
 * and turns the bar's taps into calls on the capture controller, the pane request or the router.
 * Each watch callback copies its values and emits the one shared changed signal, so a change to
 * any of them makes all bound properties be read again. The taps do nothing until start has set
 * the container, which QML reaches through componentComplete.
 */
#include "features/capture/capture_mini_bar_model.h"

#include "core/app/run_detached.h"
#include "features/capture/capture_in_pane_controller.h"
#include "features/capture/capture_providers.h"
#include "features/capture/duration_text.h"
#include "platform/state/qml_provider_scope.h"
#include "router/pane_layout.h"
#include "router/router.h"

#include <QQmlEngine>

#include <cmath>

namespace orvane {

QString captureProcessingLabel(CaptureStage stage, int encodePercent, std::optional<double> uploadProgress)
{
    switch (stage) {
    case CaptureStage::encoding:
        // The percent arrives already rounded: a progress of 0.004 becomes 0 and keeps the line
        // without a number, while 0.006 becomes 1 and shows "1%".
        return encodePercent == 0 ? QStringLiteral("Saving recording\u2026")
                                  : QStringLiteral("Saving recording \u00B7 %1%").arg(encodePercent);
    case CaptureStage::extracting:
        return QStringLiteral("Extracting audio\u2026");
    case CaptureStage::uploading:
        // No progress and zero progress differ here: an empty optional gives the plain line, 0.0
        // gives "0%", and 0.375 rounds to "38%".
        return uploadProgress ? QStringLiteral("Uploading \u00B7 %1%").arg(std::lround(*uploadProgress * 100))
                              : QStringLiteral("Uploading\u2026");
    case CaptureStage::decoding:
        return QStringLiteral("Decoding audio\u2026");
    case CaptureStage::transcribing:
        return QStringLiteral("Transcribing\u2026");
    case CaptureStage::structuring:
        return QStringLiteral("Shaping\u2026");
    case CaptureStage::summarizing:
        return QStringLiteral("Summarizing\u2026");
    case CaptureStage::saving:
        return QStringLiteral("Saving\u2026");
    // These stages have no processing line and end at the general text below. Naming them instead
    // of using a default lets the compiler warn when a new stage is not handled.
    case CaptureStage::preparing:
    case CaptureStage::recording:
    case CaptureStage::done:
    case CaptureStage::error:
        break;
    }
    return QStringLiteral("Working\u2026");
}

CaptureMiniBarModel::CaptureMiniBarModel(QObject *parent)
    : QObject(parent)
{
}

CaptureMiniBarModel::~CaptureMiniBarModel() = default;

void CaptureMiniBarModel::componentComplete()
{
    // An object created outside QML has no engine, so its owner must call start itself.
    if (QQmlEngine *engine = qmlEngine(this))
        start(QmlProviderScope::of(*engine));
}

void CaptureMiniBarModel::start(ProviderContainer &container)
{
    // The first container stays for good; a second call would otherwise add another set of watches
    // and emit every change twice.
    if (m_container)
        return;
    m_container = &container;
    m_watches.push_back(container.watch(captureMiniBarVisibleProvider, [this](bool visible) {
        m_visible = visible;
        Q_EMIT changed();
    }));
    m_watches.push_back(container.watch(isExpandedProvider, [this](bool expanded) {
        m_expanded = expanded;
        Q_EMIT changed();
    }));
    m_watches.push_back(container.watch(windowWidthProvider, [this](double width) {
        m_windowWidth = width;
        Q_EMIT changed();
    }));
    m_watches.push_back(container.watch(notePlayerBarShownProvider, [this](bool shown) {
        m_playerShown = shown;
        Q_EMIT changed();
    }));
    m_watches.push_back(container.watch(captureControllerProvider, [this](const CaptureState &state) {
        m_stage = state.stage;
        m_paused = state.paused;
        m_elapsed = state.elapsed;
        m_encodePercent = int(std::lround(state.encodeProgress * 100));
        m_uploadProgress = state.uploadProgress();
        Q_EMIT changed();
    }));
}

double CaptureMiniBarModel::left() const
{
    return m_expanded ? readingPaneLeft(m_windowWidth) : 0;
}

QString CaptureMiniBarModel::recordingTitle() const
{
    return m_paused ? QStringLiteral("Paused") : QStringLiteral("Recording");
}

QString CaptureMiniBarModel::elapsedText() const
{
    return formatDuration(m_elapsed);
}

QString CaptureMiniBarModel::processingLabel() const
{
    return captureProcessingLabel(m_stage, m_encodePercent, m_uploadProgress);
}

void CaptureMiniBarModel::reopen()
{
    if (!m_container)
        return;
    // The layout is read from the container at the moment of the tap, and decides between the pane
    // request and a pushed route.
    if (isExpanded(*m_container)) {
        m_container->notifier(captureInPaneProvider).reopen();
        return;
    }
    m_container->read(routerProvider)->push(QStringLiteral("/capture?reopen=1"));
}

void CaptureMiniBarModel::togglePause()
{
    if (!m_container)
        return;
    auto &capture = m_container->notifier(captureControllerProvider);
    if (m_paused)
        runDetached(capture.resume());
    else
        runDetached(capture.pause());
}

void CaptureMiniBarModel::stop()
{
    if (m_container)
        runDetached(m_container->notifier(captureControllerProvider).stopFromBackground());
}

} // namespace orvane
