#pragma once

#include <QString>

namespace orvane {

/// A notebook as listed.
struct Notebook {
    QString id;
    /// The display name.
    QString name;
    /// Notes neither deleted nor trashed whose folder, if any, is not trashed.
    qint64 noteCount = 0;
    /// Manual-order position; 0 when none is stored, and always 0 in the trashed list.
    double position = 0.0;
};

} // namespace orvane
