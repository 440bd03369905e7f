/*
 * Derives the layout, the visibility of the floating bars and the pane measurements from the
 * published window width, the shell scope and the capture and player states. The compute functions
 * back the providers and watch their inputs, so results follow changes; the container overloads
 * read the current value once.
 */
#include "router/pane_layout.h"

#include "features/capture/capture_providers.h"
#include "features/player/audio_player_controller.h"

#include <algorithm>

namespace orvane {

namespace detail {

bool computeExpanded(Ref &ref)
{
    // A published scope wins over the window width, which is consulted only when there is none.
    if (const auto scope = ref.watch(shellScopeProvider))
        return scope->expanded;
    return ref.watch(windowWidthProvider, [](double width) { return isExpandedWidth(width); });
}

bool computeCaptureMiniBarVisible(Ref &ref)
{
    if (ref.watch(captureScreenActiveProvider))
        return false;
    if (ref.watch(captureInPaneProvider).has_value())
        return false;
    // The selector reduces the capture state to a bool, so progress within a visible stage does
    // not change the result.
    return ref.watch(captureControllerProvider, [](const CaptureState &state) {
        return state.stage == CaptureStage::recording || stageIsProcessing(state.stage);
    });
}

bool computeNotePlayerBarShown(Ref &ref)
{
    return ref.watch(audioPlayerControllerProvider, [](const AudioPlayerState &state) { return state.id.has_value(); });
}

int computeBottomBarsInset(Ref &ref, const bool &includeCapture)
{
    int inset = ref.watch(notePlayerBarShownProvider) ? kBottomBarHeight : 0;
    if (includeCapture && ref.watch(captureMiniBarVisibleProvider))
        inset += kBottomBarHeight;
    return inset;
}

} // namespace detail

bool isExpanded(ProviderContainer &container)
{
    return container.read(isExpandedProvider);
}

bool isExpandedWidth(double width)
{
    return width >= kExpandedMinWidth;
}

double listColumnWidth(double shellWidth)
{
    // At 840 the share is 277.2 and is raised to 320; at 1100 it is 363; at 1300 it is 429 and is
    // cut to 400.
    return std::clamp(0.33 * shellWidth, kListColumnMinWidth, kListColumnMaxWidth);
}

double readingMeasure(bool expanded, double available)
{
    // The wide layout reaches the 1040 cap at about 1182 available; the one-pane value ignores the
    // available width.
    return expanded ? std::min(0.88 * available, 1040.0) : 600.0;
}

double readingMeasure(ProviderContainer &container, double available)
{
    return readingMeasure(isExpanded(container), available);
}

double readingPaneLeft(double windowWidth)
{
    if (!isExpandedWidth(windowWidth))
        return 0;
    // At 840 this gives 320 + 68 + 1 = 389.
    return listColumnWidth(windowWidth) + kRailWidth + kDividerWidth;
}

double readingPaneLeft(ProviderContainer &container)
{
    return readingPaneLeft(container.read(windowWidthProvider));
}

bool captureMiniBarVisible(ProviderContainer &container)
{
    return container.read(captureMiniBarVisibleProvider);
}

int bottomBarsInset(ProviderContainer &container, bool includeCapture)
{
    return container.read(bottomBarsInsetProvider(includeCapture));
}

} // namespace orvane
