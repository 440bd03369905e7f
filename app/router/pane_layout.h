#pragma once

// Which layout applies and what it measures. From 840 logical pixels of width the two-pane layout
// applies: the navigation rail, the list column, a divider and the reading pane; below it every
// screen is a full-window page.
//
//   if (isExpanded(container)) ...                    // the wide layout
//   const bool wide = ref.watch(isExpandedProvider);  // recomputed only when the layout flips
//   const int inset = ref.watch(bottomBarsInsetProvider(!wide));
//
// The root window publishes its width (windowWidthProvider); the shell, while it is shown,
// publishes the layout it lays out (shellScopeProvider), which is what isExpanded answers then.

#include "platform/state/provider_container.h"

#include <optional>

namespace orvane {

/// Width from which the two-pane layout applies.
inline constexpr double kExpandedMinWidth = 840;
/// The navigation rail, the divider, and the list column's bounds in the two-pane layout.
inline constexpr double kRailWidth = 68;
inline constexpr double kDividerWidth = 1;
inline constexpr double kListColumnMinWidth = 320;
inline constexpr double kListColumnMaxWidth = 400;
/// The bar height each floating bottom bar adds to a list's bottom inset.
inline constexpr int kBottomBarHeight = 64;

/// The width of the app's window in logical pixels, as the root publishes it (0 before it has).
class WindowWidthController : public Notifier<double>
{
public:
    double build(Ref &) override { return 0; }
};

/// The layout the shell lays out: set while a shell is shown, none otherwise.
struct ShellScope {
    /// The two-pane layout applies.
    bool expanded = false;

    bool operator==(const ShellScope &) const = default;
};

class ShellScopeController : public Notifier<std::optional<ShellScope>>
{
public:
    std::optional<ShellScope> build(Ref &) override { return std::nullopt; }
};

inline const auto windowWidthProvider = NotifierProvider<WindowWidthController>(QStringLiteral("windowWidth"));
inline const auto shellScopeProvider = NotifierProvider<ShellScopeController>(QStringLiteral("shellScope"));

namespace detail {
bool computeExpanded(Ref &ref);
bool computeCaptureMiniBarVisible(Ref &ref);
bool computeNotePlayerBarShown(Ref &ref);
int computeBottomBarsInset(Ref &ref, const bool &includeCapture);
} // namespace detail

/// Whether the two-pane layout applies: the shell's layout while it is shown, otherwise whether
/// the window is at least 840 wide.
inline const auto isExpandedProvider = Provider<bool>(QStringLiteral("isExpanded"), &detail::computeExpanded);

/// Whether the note player's bar shows: the player holds a note's recording.
inline const auto notePlayerBarShownProvider =
    Provider<bool>(QStringLiteral("notePlayerBarShown"), &detail::computeNotePlayerBarShown);

/// Whether the capture mini bar shows: a capture records or processes, and neither a capture
/// screen nor the capture in the reading pane shows it already.
inline const auto captureMiniBarVisibleProvider =
    Provider<bool>(QStringLiteral("captureMiniBarVisible"), &detail::computeCaptureMiniBarVisible);

/// The extra bottom inset of a scrolling list so that it scrolls clear of the bars floating over
/// the bottom of the window: 64 for the player bar, 64 more for the capture mini bar when the
/// argument (includeCapture) is true; 0, 64 or 128.
inline const auto bottomBarsInsetProvider =
    ProviderFamily<int, bool>(QStringLiteral("bottomBarsInset"), &detail::computeBottomBarsInset);

/// Whether the two-pane layout applies now.
bool isExpanded(ProviderContainer &container);
/// Whether the two-pane layout applies for a window `width` wide.
bool isExpandedWidth(double width);

/// The width of the list column in a shell `shellWidth` wide: a third of it, within 320..400.
double listColumnWidth(double shellWidth);

/// The width of the reading column given `available` width: 600 in the one-pane layout;
/// otherwise 0.88 of it, at most 1040.
double readingMeasure(bool expanded, double available);
double readingMeasure(ProviderContainer &container, double available);

/// The left edge of the reading pane in a window `windowWidth` wide: 0 in the one-pane layout,
/// otherwise the rail, the list column and the divider.
double readingPaneLeft(double windowWidth);
double readingPaneLeft(ProviderContainer &container);

/// The values of the providers above, for callers outside a provider.
bool captureMiniBarVisible(ProviderContainer &container);
int bottomBarsInset(ProviderContainer &container, bool includeCapture = true);

} // namespace orvane
