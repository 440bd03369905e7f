#pragma once

// A capture's level history as QML passes it around: the capture controller publishes one and
// the orb reads the levels through it on every frame. It shares the history, never copies it.
//
//   Q_PROPERTY(orvane::CaptureLevelsRef levels READ levels CONSTANT)   // on the controller
//   BreathingOrb { levels: controller.levels }

#include "core/pipeline/capture_levels.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace orvane {

class CaptureLevelsRef
{
    Q_GADGET
    QML_VALUE_TYPE(captureLevelsRef)
    /// Frames added since the history's last reset; 0 without a history.
    Q_PROPERTY(qint64 count READ count CONSTANT)

public:
    CaptureLevelsRef() = default;
    explicit CaptureLevelsRef(std::shared_ptr<const CaptureLevels> levels)
        : m_levels(std::move(levels))
    {
    }

    /// The history, or null.
    const CaptureLevels *get() const { return m_levels.get(); }
    qint64 count() const { return m_levels ? m_levels->count() : 0; }

    bool operator==(const CaptureLevelsRef &other) const { return m_levels == other.m_levels; }

private:
    std::shared_ptr<const CaptureLevels> m_levels;
};

} // namespace orvane
