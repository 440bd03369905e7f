#pragma once

// The state container that the QML side of one engine reads: singletons and view models find
// it through their engine. Start-up attaches the root container before the root view exists;
// tests attach one with their overrides.

#include <memory>

class QQmlEngine;

namespace orvane {

class ProviderContainer;

class QmlProviderScope
{
public:
    QmlProviderScope() = delete;

    /// Makes `container` the container of `engine`, kept alive as long as the engine. Attach it
    /// before anything of the engine reads it: what has read the earlier one keeps it.
    static void attach(QQmlEngine &engine, std::shared_ptr<ProviderContainer> container);
    /// The container of `engine`; one without overrides is attached when none was.
    static ProviderContainer &of(QQmlEngine &engine);
    /// The container of `engine`, or null when none is attached.
    static ProviderContainer *find(const QQmlEngine &engine);
};

} // namespace orvane
