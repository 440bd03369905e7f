#pragma once

#include <QObject>

namespace orvane {

/// unique_ptr deleter for Qt objects that may still be inside one of their own signals (a
/// coroutine resumed from a reply's finished signal): they are deleted from the event loop.
struct DeleteLater {
    void operator()(QObject *object) const
    {
        if (object)
            object->deleteLater();
    }
};

} // namespace orvane
