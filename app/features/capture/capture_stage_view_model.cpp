/*
 * Keeps the latest captureStageView result with its state and levels, and signals QML only on a
 * change.
 */
#include "features/capture/capture_stage_view_model.h"

namespace orvane {

CaptureStageViewModel::CaptureStageViewModel(QObject *parent)
    : QObject(parent)
{
    m_view = captureStageView({});
}

void CaptureStageViewModel::update(const CaptureStageInputs &inputs, CaptureLevelsRef levels)
{
    CaptureStageView view = captureStageView(inputs);
    // The first update always signals. The state is compared too, since values such as
    // uploadedBytes are not in the view.
    if (m_shown && view == m_view && inputs.state == m_state && levels == m_levels)
        return;
    m_shown = true;
    m_view = std::move(view);
    m_state = inputs.state;
    m_levels = std::move(levels);
    Q_EMIT changed();
}

} // namespace orvane
