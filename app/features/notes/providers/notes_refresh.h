#pragma once

// Refreshing the note read providers after a change. The read providers do not observe the
// database, so every writer calls one of these afterwards; they do the same work and differ only
// in the handle through which they reach the state container.

class QObject;

namespace orvane {

class ProviderContainer;
class Ref;

/// Invalidates the eleven note read providers (every argument of the families), in the order
/// of note_read_providers.h; watched values load again on the next turn of the event loop.
void refreshNotesContainer(ProviderContainer &container);

/// The same, from a provider's or notifier's build.
void refreshNotesRef(Ref &ref);

/// The same, from a screen: `element` is any object the screen's QML engine made (an item or a
/// view model), which leads to the engine's container. An object outside any engine has no
/// cached note data to refresh, and nothing happens.
void refreshNotesData(const QObject &element);

} // namespace orvane
